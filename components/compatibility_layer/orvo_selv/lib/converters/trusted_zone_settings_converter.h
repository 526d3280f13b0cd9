#pragma once

// The trusted zone (0x9bcb0c27): threat types, scan exclusions, trusted applications and
// their groups of the "TrustedZoneTask" profile, the certificate storage of the
// "ApplicationManager" profile and the detection-and-response exclusions of the "Product"
// profile. Each profile is optional: a missing one keeps its fields at their defaults when
// reading and is left alone when writing.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct TrustedZoneSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // Reads a private copy of the trusted zone, where the groups of the trusted applications
  // are merged into those of the scan exclusions; the group lists take the OR of the flags
  // of the two record lists they serve.
  static ExclusionsSettings::Settings GetSettings(TrustedZoneSettingsConverter& converter,
                                                  IProfileSettingsAccess& access);
  // Both compatibility group lists go to the groups of the exclusions and of the trusted
  // applications, each of which keeps only the groups its records refer to.
  static void ApplySettings(TrustedZoneSettingsConverter& converter, const ExclusionsSettings::Settings& settings,
                            IProfileSettingsAccess& access);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x9bcb0c27>
    : FixedProfilesBinding<orvo::TrustedZoneSettingsConverter, &orvo::TrustedZoneSettingsConverter::GetSettings,
                           &orvo::TrustedZoneSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
