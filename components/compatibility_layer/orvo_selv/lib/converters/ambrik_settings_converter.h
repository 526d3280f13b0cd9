#pragma once

// The targeted-attack platform's agent (0x1f411a9c): the enable switch of profile "AntiAPT"
// and the platform's host and port, which the product keeps as one URL.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct AMBRIKSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static AMBRIK::Settings GetSettings(AMBRIKSettingsConverter& converter, IProfileSettingsAccess& access,
                                      const ProfileInfo& profile);
  // A missing profile is skipped without failure.
  static void ApplySettings(AMBRIKSettingsConverter& converter, const AMBRIK::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x1f411a9c>
    : OneProfileBinding<orvo::AMBRIKSettingsConverter, &orvo::AMBRIKSettingsConverter::GetSettings,
                        &orvo::AMBRIKSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
