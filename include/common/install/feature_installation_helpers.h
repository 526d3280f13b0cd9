#pragma once

// Whether an optional feature of the operating system is installed, as the host reports it.
#include "components/compatibility_layer/installation_info.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"

namespace lumdal_common {

// A failed look-up or query throws qor::CheckResultFailedException with its code.
inline bool IsFeatureInstalled(qor::IServiceLocator* locator, const char16_t* feature) {
  constexpr const char* source = "common/install/feature_installation_helpers";
  constexpr int32_t service_line = 15;
  constexpr int32_t query_line = 17;
  constexpr const char* check = "QOR_SUCCEEDED(_result)";
  qor::objptr_t<IFeatureInstallationInfo> info;
  const qor::result_t looked_up = qor::TryGetInterface(locator, info);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(source, service_line, check, looked_up);
  if (!info) throw qor::CheckResultFailedException(source, service_line, check, qor::results::no_interface);
  bool installed = false;
  const qor::result_t answered = info->IsFeatureInstalled(feature, &installed);
  if (qor::failed(answered)) throw qor::CheckResultFailedException(source, query_line, check, answered);
  return installed;
}

}  // namespace lumdal_common
