#pragma once

// The behaviour detection settings (0xf7c41cb3) with the shared-folders anti-cryptor: every
// field is one member of the profile's behaviour detection settings, or its enable switch.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct BehaviourDetectionSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // The profile must hold behaviour detection settings.
  static BehaviourDetection::Settings GetSettings(BehaviourDetectionSettingsConverter& converter,
                                                  IProfileSettingsAccess& access, const ProfileInfo& profile);
  // Writes every field, stopping at the first value that its table lacks.
  static void ApplySettings(BehaviourDetectionSettingsConverter& converter,
                            const BehaviourDetection::Settings& settings, IProfileSettingsAccess& access,
                            const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xf7c41cb3> : OneProfileBinding<orvo::BehaviourDetectionSettingsConverter,
                                                    &orvo::BehaviourDetectionSettingsConverter::GetSettings,
                                                    &orvo::BehaviourDetectionSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
