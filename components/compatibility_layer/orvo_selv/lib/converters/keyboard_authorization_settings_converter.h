#pragma once

// The keyboard authorization settings (0x023dae9a): whether newly connected USB keyboards must
// be authorized (the profile's own enable switch), the virtual keyboard, the attempts and the
// time allowed for authorizing a USB device, and the authorization of barcode scanners.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct KeyboardAuthorizationSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // qor::CheckFailedException for a profile without keyboard authorization settings, before
  // anything is read or written.
  static KeyboardAuthorization::Settings GetSettings(KeyboardAuthorizationSettingsConverter& converter,
                                                     IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(KeyboardAuthorizationSettingsConverter& converter,
                            const KeyboardAuthorization::Settings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x023dae9a>
    : OneProfileBinding<orvo::KeyboardAuthorizationSettingsConverter,
                        &orvo::KeyboardAuthorizationSettingsConverter::GetSettings,
                        &orvo::KeyboardAuthorizationSettingsConverter::ApplySettings> {
  // The task routes with the task's own profile.
  static orvo::KeyboardAuthorization::Settings ReadTask(orvo::KeyboardAuthorizationSettingsConverter& converter,
                                                        IProfileSettingsAccess& access, const ProfileInfo& task) {
    return orvo::KeyboardAuthorizationSettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::KeyboardAuthorizationSettingsConverter& converter,
                        const orvo::KeyboardAuthorization::Settings& settings, IProfileSettingsAccess& access,
                        const qor::string8_t& profileName) {
    orvo::KeyboardAuthorizationSettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
