#pragma once

// The network threat protection settings (0xbc643d12): the network attack blocker of the
// profile "ids" and the MAC spoofing protection of the profile "MacSpoofingProtection".
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

struct NetworkThreatProtectionConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static NetworkThreatProtection::Settings GetSettings(NetworkThreatProtectionConverter& converter,
                                                       IProfileSettingsAccess& access);
  // `excludeIPs` is not read: the excludes come from `excludesWithPorts` alone. A failure in
  // the MAC spoofing step comes after the "ids" record has been changed.
  static void ApplySettings(NetworkThreatProtectionConverter& converter, const NetworkThreatProtection::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xbc643d12>
    : FixedProfilesBinding<orvo::NetworkThreatProtectionConverter, &orvo::NetworkThreatProtectionConverter::GetSettings,
                           &orvo::NetworkThreatProtectionConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
