#pragma once

// The Orvo connector with its MQTT subscriber (0x5fcb0180): profiles "OrvoConnector" and
// "MqttSubscriber". The connector's one server list holds the platform servers or, when the
// data diode uses MQTT, the brokers; the MQTT type is the subscriber profile's enable switch.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct OrvoConnectorSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static OrvoConnector::Settings GetSettings(IProfileSettingsAccess& access);
  static void ApplySettings(const OrvoConnector::Settings& settings, IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x5fcb0180> {
  static orvo::OrvoConnectorSettingsConverter Make(qor::IServiceLocator* locator) {
    return orvo::OrvoConnectorSettingsConverter(locator);
  }
  static orvo::OrvoConnector::Settings Read(orvo::OrvoConnectorSettingsConverter&, IProfileSettingsAccess& access) {
    return orvo::OrvoConnectorSettingsConverter::GetSettings(access);
  }
  static void Apply(orvo::OrvoConnectorSettingsConverter&, const orvo::OrvoConnector::Settings& settings,
                    IProfileSettingsAccess& access) {
    orvo::OrvoConnectorSettingsConverter::ApplySettings(settings, access);
  }
};

}  // namespace dremo_settings_compatibility
