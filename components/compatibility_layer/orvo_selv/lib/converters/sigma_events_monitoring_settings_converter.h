#pragma once

// The Sigma event monitoring settings (0x6855cf1f): the profile's enable switch and the rule
// collections of the profile's Sigma settings.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct SigmaEventsMonitoringSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static SigmaEventsMonitoring::Settings GetSettings(SigmaEventsMonitoringSettingsConverter& converter,
                                                     IProfileSettingsAccess& access, const ProfileInfo& profile);
  // The enable switch is written first; a source, mode or startup outside its range then
  // leaves the rule collections as they were.
  static void ApplySettings(SigmaEventsMonitoringSettingsConverter& converter,
                            const SigmaEventsMonitoring::Settings& settings, IProfileSettingsAccess& access,
                            const ProfileInfo& profile);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x6855cf1f> : OneProfileBinding<orvo::SigmaEventsMonitoringSettingsConverter,
                                                    &orvo::SigmaEventsMonitoringSettingsConverter::GetSettings,
                                                    &orvo::SigmaEventsMonitoringSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
