#pragma once

// The encryption task's settings (0xab8d0fc7): the disk-encryption settings, wrapped with
// whether the disk-encryption component is present. Every field conversion is the
// disk-encryption converter's.
#include <vector>

#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct EncryptionTaskSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The task's own profile, then those of the disk-encryption settings.
  static std::vector<ProfileInfo> GetDependentProfiles();
  // Whether every listed profile exists, asked in order up to the first missing one.
  static bool AreProfilesPresent(const std::vector<ProfileInfo>& profiles, IProfileSettingsAccess& access);

  // Without the disk-encryption profile: the default settings, not installed, no profile read.
  static EncryptionTaskSettings GetSettings(EncryptionTaskSettingsConverter& converter, IProfileSettingsAccess& access);
  // Writes only when the component is present and the settings say it is installed.
  static void ApplySettings(EncryptionTaskSettingsConverter& converter, const EncryptionTaskSettings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xab8d0fc7> {
  static orvo::EncryptionTaskSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::EncryptionTaskSettingsConverter(locator);
  }
  static EncryptionTaskSettings Read(orvo::EncryptionTaskSettingsConverter& converter, IProfileSettingsAccess& access) {
    return orvo::EncryptionTaskSettingsConverter::GetSettings(converter, access);
  }
  static void Apply(orvo::EncryptionTaskSettingsConverter& converter, const EncryptionTaskSettings& settings,
                    IProfileSettingsAccess& access) {
    orvo::EncryptionTaskSettingsConverter::ApplySettings(converter, settings, access);
  }
};

}  // namespace dremo_settings_compatibility
