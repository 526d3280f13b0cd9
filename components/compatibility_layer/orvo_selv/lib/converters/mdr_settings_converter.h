#pragma once

// Managed detection and response (0xdc1586f2): the component's own switch and its opaque
// configuration; the enable switch of profile "MDR" is left alone.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct MDRSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  static MDR::Settings GetSettings(MDRSettingsConverter& converter, IProfileSettingsAccess& access,
                                   const ProfileInfo& profile);
  static void ApplySettings(MDRSettingsConverter& converter, const MDR::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0xdc1586f2>
    : OneProfileBinding<orvo::MDRSettingsConverter, &orvo::MDRSettingsConverter::GetSettings,
                        &orvo::MDRSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
