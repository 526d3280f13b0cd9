#pragma once

// The targeted-attack platform connector with its EDR telemetry (0x1c4d38bb): profiles
// "AmbrikConnector" and "EdrTelemetry". In the on-premises mode the connector follows the
// last element of the on-premises list instead of the top-level fields; the telemetry
// always does. The telemetry exclusions are kept as two JSON rule sets.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct AmbrikConnectorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static AmbrikConnector::Settings GetSettings(IProfileSettingsAccess& access);
  // Throws qor::CheckFailedException, before anything is written, when the on-premises mode
  // would switch on both the connector and its telemetry from the top-level switch.
  static void ApplySettings(const AmbrikConnector::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x1c4d38bb> {
  static orvo::AmbrikConnectorSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::AmbrikConnectorSettingsConverter(locator);
  }
  static orvo::AmbrikConnector::Settings Read(orvo::AmbrikConnectorSettingsConverter&, IProfileSettingsAccess& access) {
    return orvo::AmbrikConnectorSettingsConverter::GetSettings(access);
  }
  static void Apply(orvo::AmbrikConnectorSettingsConverter&, const orvo::AmbrikConnector::Settings& settings,
                    IProfileSettingsAccess& access) {
    orvo::AmbrikConnectorSettingsConverter::ApplySettings(settings, access);
  }
};

}  // namespace dremo_settings_compatibility
