#pragma once

// Typed access to the component settings of a product profile.
#include <cstdint>

#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/exception/exception.h"

namespace compatibility_layer {

namespace detail {
inline constexpr int32_t settings_for_writing_line = 88;
inline constexpr int32_t settings_for_reading_line = 97;

// The settings structure that the profile record holds; qor::CheckFailedException (at
// `check`, with the message when one is given) when it holds none or one not based on `serId`.
cSerStruct& CheckedSettings(cTmProfileInfo& profile, uint32_t serId, const qor::source_location_t& check,
                            const char* message = nullptr);
inline constexpr const char* settings_helper_file = "include/components/compatibility_layer/settings_helper";
}  // namespace detail

// The settings structure of a profile record already at hand, checked as T at the caller's own
// source and line.
template <typename T>
T& CheckedSettings(cTmProfileInfo& profile, const qor::source_location_t& check, const char* message = nullptr) {
  return static_cast<T&>(detail::CheckedSettings(profile, T::ser_id, check, message));
}

// The profile's settings structure, checked as T at the caller's own source and line.
template <typename T>
T& GetSettings(dremo_settings_compatibility::IProfileSettingsAccess& access, const qor::string8_t& profileName,
               const qor::source_location_t& check) {
  return CheckedSettings<T>(access[profileName], check);
}
template <typename T>
T& GetSettingsForWrite(dremo_settings_compatibility::IProfileSettingsAccess& access, const qor::string8_t& profileName,
                       const qor::source_location_t& check) {
  return CheckedSettings<T>(access.GetProfileForWrite(profileName), check);
}

// The profile's settings structure for reading; failures of the access pass unchanged.
template <typename T>
T& GetSettings(dremo_settings_compatibility::IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  return GetSettings<T>(access, profileName, {detail::settings_helper_file, detail::settings_for_reading_line});
}

// The same for writing: the access records the profile for saving.
template <typename T>
T& GetSettingsForWrite(dremo_settings_compatibility::IProfileSettingsAccess& access,
                       const qor::string8_t& profileName) {
  return GetSettingsForWrite<T>(access, profileName, {detail::settings_helper_file, detail::settings_for_writing_line});
}

}  // namespace compatibility_layer
