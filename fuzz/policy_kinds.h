#pragma once

// The policy kinds (settings type 1) with the product profiles that each kind's converter
// reads and writes, and the class of the component settings the product keeps in each. A
// store filled from here holds what the product holds, so that a fuzz input reaches the
// conversions rather than the checks of the profiles' classes. Shared by the targets that
// drive the converters through the settings manager's dispatch, with the steps they share.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_bindings.h"
#include "helpers/qor_struct_to_json.h"
#include "catalogue_host.h"
#include "profile_store.h"
#include "qor/exception/exception.h"
#include "settings_dispatch.h"
#include "tollenhost/root_object.h"

namespace fuzz_policy {

inline constexpr dremo_settings_compatibility::SettingsType policy_type{1};

struct Profile {
  const char* name;
  // 0: the profile record alone, without component settings.
  uint32_t settingsClass;
};

struct Kind {
  uint32_t settingsId;
  Profile profiles[3];
};

inline constexpr Kind kinds[] = {
    {0x023dae9a, {{"KeyboardAuthorization", cKeyboardAuthorizationSettings::ser_id}}},
    {0x05260a14, {{"Scan_ContextScan", cODSSettings::ser_id}}},
    {0x08348de2, {{"FirewallSettingsManager", cFirewallSettingsManagerPolicySettings::ser_id}}},
    {0x10be7501, {{"NetworkIsolation", cNetworkIsolationSettings::ser_id}}},
    {0x13d87c0b,
     {{"Edr", cEdrSettings::ser_id}, {"EdrTarvel", cEdrSettings::ser_id}, {"Killchain", cKillchainSettings::ser_id}}},
    {0x18e34122, {{"SystemIntegrityMonitor", cSimSettings::ser_id}}},
    {0x1af8644c, {{"AMSI", cAmsiSettings::ser_id}}},
    {0x1c4d38bb,
     {{"AmbrikConnector", cAmbrikConnectorSettings::ser_id}, {"EdrTelemetry", cEdrTelemetrySettings::ser_id}}},
    {0x1f411a9c, {{"AntiAPT", cAmbrikAgentSettings::ser_id}}},
    {0x3fbbaaad, {{"DiskEncryption", cDiskEncryptionSettings::ser_id}}},
    {0x40b61f3b, {{"Product", cProductSettings::ser_id}, {"YeltInfoProvider", cYeltInfoProviderSettings::ser_id}}},
    {0x5fcb0180,
     {{"OrvoConnector", cOrvoConnectorSettings::ser_id}, {"MqttSubscriber", cMqttSubscriberSettings::ser_id}}},
    {0x609e877e, {{"RemediationEngine", 0}}},
    {0x6855cf1f, {{"SigmaEventsMonitoring", product::sigma::Settings::ser_id}}},
    {0x6ba438ad, {{"PreventionTask", cPreventionTaskSettings::ser_id}}},
    {0x74d21c32, {{"LogInspector", product::log_inspector::Settings::ser_id}}},
    {0x89b34538, {{"DeviceControl", cDeviceControlSettings::ser_id}}},
    {0x9bcb0c27,
     {{"Product", cProductSettings::ser_id},
      {"TrustedZoneTask", cTrustedZoneTaskSettings::ser_id},
      {"ApplicationManager", cAppManagerSettings::ser_id}}},
    {0xa33d34e0, {{"File_Monitoring", cOASSettings::ser_id}, {"TrustedZoneTask", cTrustedZoneTaskSettings::ser_id}}},
    {0xaaab1714, {{"EntAppControl", cEntAppControlSettings::ser_id}}},
    {0xae3bd2ca, {{"ExploitPrevention", cExploitPreventionSettings::ser_id}}},
    {0xbc643d12, {{"ids", cIdsSettings::ser_id}, {"MacSpoofingProtection", cMacSpoofingProtectionSettings::ser_id}}},
    {0xc129a0d5, {{"NotificationSettings", cStruct22D100::ser_id}}},
    {0xcbf6705b, {{"Product", cProductSettings::ser_id}, {"TrustedZoneTask", cTrustedZoneTaskSettings::ser_id}}},
    {0xdc1586f2, {{"MDR", cMdrSettings::ser_id}}},
    {0xe6a864e0, {{"SiemTelemetry", cEdrTelemetrySettings::ser_id}}},
    {0xf13ceb07, {{"Product", cProductSettings::ser_id}, {"TrafficMonitor", cTrafficMonitorSettings::ser_id}}},
    {0xf7c41cb3, {{"BehaviorDetection", cBehaviorDetectionSettings::ser_id}}},
};

// The kind a hexadecimal settings id names ("a33d34e0", "0x" optional), or null.
inline const Kind* FindKind(std::string_view text) {
  if (text.substr(0, 2) == "0x") text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return nullptr;
  uint32_t id = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return nullptr;
    id = id * 16 + static_cast<uint32_t>(digit);
  }
  for (const Kind& kind : kinds)
    if (kind.settingsId == id) return &kind;
  return nullptr;
}

// Every profile of the kind, each with new component settings of its class.
inline void FillStore(const Kind& kind, ProfileStore& store) {
  for (const Profile& profile : kind.profiles) {
    if (profile.name == nullptr) break;
    cTmProfileInfo& record = store.profiles[profile.name];
    record.m_profileName.assign(profile.name, tollen::code_pages::narrow_text);
    if (profile.settingsClass != 0 && record.m_settings.m_settingsObject.create(profile.settingsClass) != 0)
      std::abort();
  }
}

// The settings manager's dispatch over the module's converters.
inline const dremo_settings_compatibility::SettingsRoutes& Routes() {
  return dremo_settings_compatibility::SettingsDispatch<dremo_settings_compatibility::ConverterFor>::routes;
}

// The settings applied to a new product and read back into `read`; false when the converter
// refuses them, which the dispatch answers as a failed conversion and nothing else.
inline bool ApplyToNewProduct(qor::IServiceLocator* locator, const Kind& kind, const qor::any_struct_t& settings,
                              qor::any_struct_t& read) {
  ProfileStore product;
  FillStore(kind, product);
  try {
    Routes().applySettings(policy_type, kind.settingsId, locator, settings, product);
  } catch (const qor::ResultCodeException& e) {
    if (e.result() != error_codes::eConversionFailed) std::abort();
    return false;
  }
  read = Routes().getSettings(policy_type, kind.settingsId, locator, product);
  return true;
}

// Settings that a converter wrote once are in its own form (rights the product always
// grants set, numbers within their 32-bit range): written again they must read back the same.
// Shows both and aborts when they do not.
inline void ExpectStableAfterWriting(qor::IServiceLocator* locator, const Kind& kind, const qor::any_struct_t& read) {
  qor::any_struct_t again;
  if (!ApplyToNewProduct(locator, kind, read, again)) std::abort();
  const qor::string8_t first = meta::helpers::ToJsonOrThrow(locator, meta::helpers::ViewOf(read));
  const qor::string8_t second = meta::helpers::ToJsonOrThrow(locator, meta::helpers::ViewOf(again));
  if (second != first) {
    std::fprintf(stderr, "read:\n%s\nwritten and read again:\n%s\n", first.c_str(), second.c_str());
    std::abort();
  }
}

// One fuzz input of a policy kind: the kind's settings id in hexadecimal on the first line,
// then the body that `run(root, locator, kind, body)` takes. Inputs over `limit` bytes, without
// a first line or of an unknown kind are passed over; whatever a run leaves allocated aborts.
template <typename Run>
void RunKindInput(const uint8_t* data, size_t size, size_t limit, Run run) {
  static CatalogueHost host;
  static tollenhost::RootObject root(host.services());
  if (size > limit) return;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return;
  const Kind* kind = FindKind(input.substr(0, newline));
  if (kind == nullptr) return;
  run(root, host.services(), *kind, input.substr(newline + 1));
  if (host.allocator->live_blocks() != 0) std::abort();
  host.tracer->clear();
}

}  // namespace fuzz_policy
