/*
 * Converts the targeted-attack agent's settings between the profile record and AMBRIK::Settings.
 * The record holds the enable switch and a single server URL. GetSettings splits that URL into
 * host and port with ParseAgentUrl, and ApplySettings joins them back with ComposeAgentUrl. Both
 * methods pass the profile to CheckedSettings as cAmbrikAgentSettings before touching the agent
 * fields.
 */
#include "converters/ambrik_settings_converter.h"

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "converters/agent_url.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Passed to CheckedSettings together with read_settings_line or write_settings_line, giving one
// pair for each of the two call sites.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/ambrik_settings_converter";
constexpr int32_t read_settings_line = 75;
constexpr int32_t write_settings_line = 125;

}  // namespace

AMBRIK::Settings AMBRIKSettingsConverter::GetSettings(AMBRIKSettingsConverter&, IProfileSettingsAccess& access,
                                                      const ProfileInfo& profile) {
  cTmProfileInfo& profileRecord = access[profile.name];
  auto& agent = compatibility_layer::CheckedSettings<cAmbrikAgentSettings>(profileRecord, {source_file, read_settings_line});
  cTmProfileSettings& record = profileRecord.m_settings;
  AMBRIK::Settings settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  ReadPolicyValue(settings.enabled, recordContext.Field(record.m_enabled));

  tq_qor::StructContext<cAmbrikAgentSettings> structure(agent);
  const auto url = structure.Field(agent.m_serverUrl);
  // Host and port both come from one stored field, so each takes the URL's own mandatory and
  // locked flags.
  AgentAddress address = ParseAgentUrl(url.value());
  settings.ServerAddress = {std::move(address.host), url.mandatory(), url.locked()};
  settings.ServerPort = {address.port, url.mandatory(), url.locked()};
  return settings;
}

void AMBRIKSettingsConverter::ApplySettings(AMBRIKSettingsConverter&, const AMBRIK::Settings& settings,
                                            IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  if (!access.IsProfileExist(profileName)) return;
  cTmProfileInfo& profileRecord = access.GetProfileForWrite(profileName);
  auto& agent = compatibility_layer::CheckedSettings<cAmbrikAgentSettings>(profileRecord, {source_file, write_settings_line});
  // The URL is composed first, so that a refused host leaves the profile as it was.
  const auto& host = settings.ServerAddress;
  qor::string16_t url = ComposeAgentUrl(host.QXPOLV_Val, settings.ServerPort.QXPOLV_Val);

  cTmProfileSettings& record = profileRecord.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  WritePolicyValue(recordContext.Field(record.m_enabled), settings.enabled);

  tq_qor::StructContext<cAmbrikAgentSettings> structure(agent);
  // The URL is one field with one set of flags. It takes the host's mandatory and locked flags,
  // and the flags of ServerPort are not stored.
  WritePolicyValue(structure.Field(agent.m_serverUrl), PolicyValue<qor::string16_t>{std::move(url), host.QXPOLV_Mnd,
                                                                                    host.QXPOLV_ValLck});
}

}  // namespace dremo_settings_compatibility::orvo
