/*
 * Guards an operation by settings id: it lists the facade's supported settings for the type and
 * throws unless an entry carries the id.
 */
#include "settings_support.h"

#include <algorithm>

#include "components/compatibility_layer/error_codes.h"
#include "qor/exception/exception.h"
#include "qor/text/format_spec.h"
#include "schema/structures.h"

namespace compatibility_layer {

namespace {
// Source file and line reported in the thrown exceptions; they are passed to the exceptions as
// given.
constexpr const char* utils_file = "components/compatibility_layer/orvo_selv/lib/utils";
constexpr int32_t listing_line = 18;
constexpr int32_t not_supported_line = 26;
}  // namespace

void ThrowIfSettingsNotSupported(uint32_t settingsId, dremo_settings_compatibility::SettingsType type,
                                 dremo_settings_compatibility::ISettingsCompatibilityFacade& facade) {
  qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> supported;
  const qor::result_t listed = facade.GetSupportedSettings(&supported, type);
  // A failed listing throws before the search, so a facade failure is never reported as
  // not-supported.
  if (qor::failed(listed))
    throw qor::CheckResultFailedException(utils_file, listing_line, "QOR_SUCCEEDED(_result)", listed)
        << "compatibility_layer::ThrowIfSettingsNotSupported" << " GetSupportedSettings failed";
  // Linear search by id; duplicate entries change nothing, and an empty listing always throws
  // not-supported.
  const bool found = std::any_of(supported.begin(), supported.end(),
                                 [settingsId](const auto& entry) { return entry.id == settingsId; });
  if (found) return;
  throw qor::ResultCodeException(error_codes::eNotSupportedOrNotInstalled, utils_file, not_supported_line)
      << " Not supported or not installed settings. id = " << qor::text::hex_value_t(settingsId);
}

}  // namespace compatibility_layer
