#pragma once

// The log inspector settings (0x74d21c32): the profile's enable switch, the predefined rules
// and the custom rules of the profile's log inspector settings.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct LogInspectorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The product's custom rules replace the three default rules, also when there are none.
  static LogInspector::Settings GetSettings(LogInspectorSettingsConverter& converter, IProfileSettingsAccess& access,
                                            const ProfileInfo& profile);
  // Both rule containers are replaced as a whole, their masks included, or left as they were
  // when a rule cannot be built.
  static void ApplySettings(LogInspectorSettingsConverter& converter, const LogInspector::Settings& settings,
                            IProfileSettingsAccess& access, const ProfileInfo& profile);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x74d21c32> : OneProfileBinding<orvo::LogInspectorSettingsConverter,
                                                    &orvo::LogInspectorSettingsConverter::GetSettings,
                                                    &orvo::LogInspectorSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
