#pragma once

// SIEM telemetry (0xe6a864e0): the receivers, certificates, timeouts and rule texts of
// profile "SiemTelemetry", whose settings are the EDR telemetry record. The receivers'
// transport splits into a per-server protocol and one TLS switch.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct SiemTelemetrySettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static SiemTelemetry::Settings GetSettings(SiemTelemetrySettingsConverter& converter, IProfileSettingsAccess& access,
                                             const ProfileInfo& profile);
  static void ApplySettings(SiemTelemetrySettingsConverter& converter, const SiemTelemetry::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xe6a864e0>
    : OneProfileBinding<orvo::SiemTelemetrySettingsConverter, &orvo::SiemTelemetrySettingsConverter::GetSettings,
                        &orvo::SiemTelemetrySettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
