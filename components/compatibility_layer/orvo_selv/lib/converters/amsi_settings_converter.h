#pragma once

// The AMSI protection settings (0x1af8644c): an optional profile whose scan settings carry the
// work mode and the action; the settings level follows from the values.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct AmsiSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile is "AMSI", or the task's own profile on the task routes.
  // The defaults when the profile or its settings are missing.
  static AMSI::Settings GetSettings(AmsiSettingsConverter& converter, IProfileSettingsAccess& access,
                                    const ProfileInfo& profile);
  // Nothing is written when the profile or its settings are missing.
  static void ApplySettings(AmsiSettingsConverter& converter, const AMSI::Settings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x1af8644c>
    : OneProfileBinding<orvo::AmsiSettingsConverter, &orvo::AmsiSettingsConverter::GetSettings,
                        &orvo::AmsiSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
