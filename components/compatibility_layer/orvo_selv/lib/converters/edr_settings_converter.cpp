/*
 * Reads and writes the detection-and-response switch, its cloud sandbox switch and its extended
 * IOC scan switch, across the profiles Edr, EdrTarvel and Killchain. Both directions start with
 * GetEdrProfile, which returns the Edr record. The settings are then checked through
 * CheckedSettings and converted field by field through StructContext and the policy-value helpers.
 * The kill-chain profile is touched only when it exists, and a write gives it the same enabled
 * switch as Edr.
 */
#include "converters/edr_settings_converter.h"

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// These constants build the source location and message passed to CheckedSettings, one location
// per read or write of each settings type.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/edr_settings_converter";
constexpr int32_t read_edr_line = 62;
constexpr int32_t read_killchain_line = 86;
constexpr int32_t write_edr_line = 105;
constexpr int32_t write_killchain_line = 130;
constexpr char edr_settings_message[] = "Failed to get Edr task settings";
constexpr char killchain_settings_message[] = "Failed to get Killchain task settings";

// Each name is a function-local static, built on first call and then shared by every later call.
const qor::string8_t& EdrProfile() {
  static const qor::string8_t name("Edr");
  return name;
}
const qor::string8_t& EdrTarvelProfile() {
  static const qor::string8_t name("EdrTarvel");
  return name;
}
const qor::string8_t& KillchainProfile() {
  static const qor::string8_t name("Killchain");
  return name;
}

// Writing goes through GetProfileForWrite; reading uses the access's subscript.
cTmProfileInfo& Fetch(IProfileSettingsAccess& access, const qor::string8_t& name, bool forWriting) {
  return forWriting ? access.GetProfileForWrite(name) : access[name];
}

template <typename T>
T& SettingsWithMessage(cTmProfileInfo& profile, int32_t line, const char* message) {
  return compatibility_layer::CheckedSettings<T>(profile, {source_file, line}, message);
}

}  // namespace

cTmProfileInfo& EdrSettingsConverter::GetEdrProfile(IProfileSettingsAccess& access, bool forWriting) {
  // The EdrTarvel record is fetched in the same mode and its result is not used; the returned
  // record is always Edr's.
  if (access.IsProfileExist(EdrTarvelProfile())) Fetch(access, EdrTarvelProfile(), forWriting);
  return Fetch(access, EdrProfile(), forWriting);
}

Edr::Settings EdrSettingsConverter::GetSettings(IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = GetEdrProfile(access, false);
  auto& edr = SettingsWithMessage<cEdrSettings>(profile, read_edr_line, edr_settings_message);

  Edr::Settings settings;
  cTmProfileSettings& record = profile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  ReadPolicyValue(settings.enabled, recordContext.Field(record.m_enabled));

  tq_qor::StructContext<cCloudSandboxSettings> sandbox(edr.m_cloudSandbox);
  ReadPolicyValue(settings.cloudSandboxSettings.enabled, sandbox.Field(edr.m_cloudSandbox.m_enabled));
  tq_qor::StructContext<cEdrSettings> structure(edr);
  ReadPolicyValue(settings.enabledExtendedIocScan, structure.Field(edr.m_extendedIocScan));

  // Only the checked fetch of the kill-chain settings runs and none of its values is read, so the
  // returned settings come from Edr alone.
  if (access.IsProfileExist(KillchainProfile())) {
    SettingsWithMessage<cKillchainSettings>(access[KillchainProfile()], read_killchain_line,
                                            killchain_settings_message);
  }
  return settings;
}

void EdrSettingsConverter::ApplySettings(const Edr::Settings& settings, IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = GetEdrProfile(access, true);
  auto& edr = SettingsWithMessage<cEdrSettings>(profile, write_edr_line, edr_settings_message);

  cTmProfileSettings& record = profile.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  WritePolicyValue(recordContext.Field(record.m_enabled), settings.enabled);

  tq_qor::StructContext<cCloudSandboxSettings> sandbox(edr.m_cloudSandbox);
  WritePolicyValue(sandbox.Field(edr.m_cloudSandbox.m_enabled), settings.cloudSandboxSettings.enabled);
  tq_qor::StructContext<cEdrSettings> structure(edr);
  WritePolicyValue(structure.Field(edr.m_extendedIocScan), settings.enabledExtendedIocScan);

  // Without a kill-chain profile the write ends after Edr. Otherwise the kill-chain settings are
  // checked and its enabled switch is set to the same value as Edr's.
  if (!access.IsProfileExist(KillchainProfile())) return;
  cTmProfileInfo& killchain = access.GetProfileForWrite(KillchainProfile());
  SettingsWithMessage<cKillchainSettings>(killchain, write_killchain_line, killchain_settings_message);
  cTmProfileSettings& killchainRecord = killchain.m_settings;
  tq_qor::StructContext<cTmProfileSettings> killchainContext(killchainRecord);
  WritePolicyValue(killchainContext.Field(killchainRecord.m_enabled), settings.enabled);
}

}  // namespace dremo_settings_compatibility::orvo
