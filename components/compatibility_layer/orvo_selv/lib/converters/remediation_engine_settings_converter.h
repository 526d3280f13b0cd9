#pragma once

// The remediation engine settings (0x609e877e): whether the product's remediation engine runs,
// kept as the enable switch of its profile whatever component settings the profile holds.
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_frame.h"
#include "qor/locator_tracer_pair.h"

namespace dremo_settings_compatibility::orvo {

struct RemediationEngineSettingsConverter : LocatorTracerPair {
  using LocatorTracerPair::LocatorTracerPair;

  // Only the access's failures end a call.
  static RemediationEngine::Settings GetSettings(RemediationEngineSettingsConverter& converter,
                                                 IProfileSettingsAccess& access, const ProfileInfo& profile);
  static void ApplySettings(RemediationEngineSettingsConverter& converter, const RemediationEngine::Settings& settings,
                            IProfileSettingsAccess& access, const qor::string8_t& profileName);
};

}  // namespace dremo_settings_compatibility::orvo

namespace dremo_settings_compatibility {

template <>
struct ConverterFor<0x609e877e>
    : OneProfileBinding<orvo::RemediationEngineSettingsConverter, &orvo::RemediationEngineSettingsConverter::GetSettings,
                        &orvo::RemediationEngineSettingsConverter::ApplySettings> {};

}  // namespace dremo_settings_compatibility
