#pragma once

// The traffic monitor settings (0xf13ceb07): the traffic decoding switch of the "Product"
// profile, and the monitored ports and included applications of the traffic monitor's own
// profile, which a product may lack.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct TrafficMonitorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // Without a "TrafficMonitor" profile its fields keep their defaults.
  static TrafficMonitorSettings::Settings GetSettings(TrafficMonitorSettingsConverter& converter,
                                                      IProfileSettingsAccess& access);
  // Without a "TrafficMonitor" profile only the decoding switch is written. A port above
  // 65535 is refused before the port list changes.
  static void ApplySettings(TrafficMonitorSettingsConverter& converter,
                            const TrafficMonitorSettings::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xf13ceb07>
    : FixedProfilesBinding<orvo::TrafficMonitorSettingsConverter, &orvo::TrafficMonitorSettingsConverter::GetSettings,
                           &orvo::TrafficMonitorSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
