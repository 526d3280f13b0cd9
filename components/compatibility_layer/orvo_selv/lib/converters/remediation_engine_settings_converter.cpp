/*
 * Moves the remediation engine's single enable switch between a profile's settings record and the
 * compatibility settings, reading the profile the binding passes in and writing the one named for
 * the write.
 */
#include "converters/remediation_engine_settings_converter.h"

#include "components/compatibility_layer/policy_value_conversion.h"

namespace dremo_settings_compatibility::orvo {

RemediationEngine::Settings RemediationEngineSettingsConverter::GetSettings(RemediationEngineSettingsConverter&,
                                                                            IProfileSettingsAccess& access,
                                                                            const ProfileInfo& profile) {
  // The switch is read straight off the profile's own settings with no checked fetch of a
  // component structure, so no type check can fail here.
  cTmProfileSettings& record = access[profile.name].m_settings;
  tq_qor::StructContext<cTmProfileSettings> structure(record);
  RemediationEngine::Settings settings;
  ReadPolicyValue(settings.enabled, structure.Field(record.m_enabled));
  return settings;
}

void RemediationEngineSettingsConverter::ApplySettings(RemediationEngineSettingsConverter&,
                                                       const RemediationEngine::Settings& settings,
                                                       IProfileSettingsAccess& access,
                                                       const qor::string8_t& profileName) {
  // Fetched for writing rather than indexed as on the read side, so that the change lands in the
  // profile the access saves.
  cTmProfileSettings& record = access.GetProfileForWrite(profileName).m_settings;
  tq_qor::StructContext<cTmProfileSettings> structure(record);
  WritePolicyValue(structure.Field(record.m_enabled), settings.enabled);
}

}  // namespace dremo_settings_compatibility::orvo
