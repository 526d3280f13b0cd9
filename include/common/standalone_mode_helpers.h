#pragma once

// Whether the product runs without its management server, as the host reports it.
#include <cstdint>

#include "components/compatibility_layer/installation_info.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"

namespace lumdal_common {

// Flag bits 0 and 1: the management console's own task counts as installed too.
inline constexpr uint32_t standalone_console_flags = 3;

// The standalone-mode flags; 0 when a management server is in charge. A missing service
// throws qor::GetInterfaceException, a failed query qor::CheckResultFailedException.
inline uint32_t GetStandaloneModeFlags(qor::IServiceLocator* locator) {
  constexpr const char* source = "common/standalone_mode_helpers";
  constexpr int32_t query_line = 20;
  const auto info = qor::GetInterface<IStandaloneModeInfo>(locator);
  if (!info) throw qor::CheckResultFailedException(source, query_line, qor::results::no_interface);
  uint32_t flags = 0;
  const qor::result_t answered = info->GetStandaloneModeFlags(&flags);
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(source, query_line, "QOR_SUCCEEDED(_result)", answered);
  return flags;
}

}  // namespace lumdal_common
