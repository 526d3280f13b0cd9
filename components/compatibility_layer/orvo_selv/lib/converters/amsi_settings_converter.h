#pragma once

// The AMSI protection settings (0x1af8644c): an optional profile whose scan settings carry the
// work mode and the action; the settings level follows from the values.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct AmsiSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile "AMSI"; the task routes pass the task's own profile instead.
  static ProfileInfo GetProfileInfo();

  // The defaults when the profile or its settings are missing.
  static AMSI::Settings GetSettings(AmsiSettingsConverter& converter, IProfileSettingsAccess& access,
                                    const ProfileInfo& profile);
  // Nothing is written when the profile or its settings are missing.
  static void ApplySettings(AmsiSettingsConverter& converter, const AMSI::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x1af8644c> {
  static orvo::AmsiSettingsConverter Make(qor::IServiceLocator* locator) { return orvo::AmsiSettingsConverter(locator); }
  static orvo::AMSI::Settings Read(orvo::AmsiSettingsConverter& converter, IProfileSettingsAccess& access) {
    return orvo::AmsiSettingsConverter::GetSettings(converter, access, orvo::AmsiSettingsConverter::GetProfileInfo());
  }
  static void Apply(orvo::AmsiSettingsConverter& converter, const orvo::AMSI::Settings& settings, IProfileSettingsAccess& access) {
    orvo::AmsiSettingsConverter::ApplySettings(converter, settings, access, orvo::AmsiSettingsConverter::GetProfileInfo().name);
  }
  // The task routes with the task's own profile.
  static orvo::AMSI::Settings ReadTask(orvo::AmsiSettingsConverter& converter, IProfileSettingsAccess& access,
                                     const ProfileInfo& task) {
    return orvo::AmsiSettingsConverter::GetSettings(converter, access, task);
  }
  static void ApplyTask(orvo::AmsiSettingsConverter& converter, const orvo::AMSI::Settings& settings, IProfileSettingsAccess& access,
                        const qor::string8_t& profileName) {
    orvo::AmsiSettingsConverter::ApplySettings(converter, settings, access, profileName);
  }
};

}  // namespace dremo_settings_compatibility
