/*
 * Maps the SIEM telemetry settings of one profile between the compatibility
 * SiemTelemetry::Settings and the product's cEdrTelemetrySettings, with the profile record's
 * enabled switch read and written alongside. GetSettings looks the profile up with
 * access[profile.name], and ApplySettings uses GetProfileForWrite. Both fetch the telemetry record
 * with CheckedSettings and walk the same members in the same order, each scalar through a
 * StructContext field so its policy flags travel with the value. The server list is the one member
 * converted by hand: each product server's transport code becomes a per-server protocol plus one
 * TLS switch for the whole list, and the write side puts the two back together.
 */
#include "converters/siem_telemetry_settings_converter.h"

#include <algorithm>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The file name and the numbers below are handed to CheckedSettings and BuildProductList as the
// place to report; nothing else here reads them.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/siem_telemetry_settings_converter";
constexpr int32_t read_settings_line = 85;
constexpr int32_t write_settings_line = 140;
constexpr int32_t server_list_line = 150;

// The product's transport of a receiver: 0 plain, 1 with TLS, 3 the other protocol.
constexpr uint32_t product_plain = 0;
constexpr uint32_t product_tls = 1;
constexpr uint32_t product_other = 3;

// Codes 0 and 1 both become protocol 0, with the TLS part moved to useTlsEncryption; every other
// code, 3 or any unknown one, becomes 1.
uint32_t ToCompatibilityProtocol(uint32_t product) noexcept {
  return product == product_plain || product == product_tls ? 0 : 1;
}

// Inverse of the above, using the list-wide switch: protocol 0 gives 1 with TLS and 0 without, and
// any nonzero protocol gives 3 whatever useTls says.
uint32_t ToProductProtocol(uint32_t protocol, bool useTls) noexcept {
  if (protocol != 0) return product_other;
  return useTls ? product_tls : product_plain;
}

}  // namespace

SiemTelemetry::Settings SiemTelemetrySettingsConverter::GetSettings(SiemTelemetrySettingsConverter&,
                                                                    IProfileSettingsAccess& access,
                                                                    const ProfileInfo& profile) {
  cTmProfileInfo& profileRecord = access[profile.name];
  auto& telemetry =
      compatibility_layer::CheckedSettings<cEdrTelemetrySettings>(profileRecord, {source_file, read_settings_line});
  SiemTelemetry::Settings settings;
  // The enabled switch lives in the profile record's own settings, not in the telemetry record, so
  // it needs its own context.
  cTmProfileSettings& record = profileRecord.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  ReadPolicyValue(settings.enabled, recordContext.Field(record.m_enabled));

  tq_qor::StructContext<cEdrTelemetrySettings> structure(telemetry);
  ReadPolicyValue(settings.serverCertificate, structure.Field(telemetry.m_serverCertificate));
  ReadPolicyValue(settings.useClientPinnedCertificate, structure.Field(telemetry.m_useClientPinnedCertificate));
  ReadPolicyValue(settings.clientPKSPassword, structure.Field(telemetry.m_clientPksPassword));
  ReadPolicyValue(settings.clientPinnedCertificate, structure.Field(telemetry.m_clientPinnedCertificate));

  // The field handle is taken before the copy so the list's mandatory and locked flags can be read
  // from it afterwards.
  const auto servers = structure.Field(telemetry.m_servers);
  settings.siemServers.QXPOLV_Val.reserve(telemetry.m_servers.count());
  // Servers are copied member by member rather than through ReadPolicyValue, because the protocol
  // needs converting.
  for (const cTelemetryServer& server : telemetry.m_servers) {
    SiemTelemetry::SiemServer& out = settings.siemServers.QXPOLV_Val.emplace_back();
    out.address = server.m_address;
    out.port = server.m_port;
    out.protocol = ToCompatibilityProtocol(server.m_protocol);
  }
  settings.siemServers.QXPOLV_Mnd = servers.mandatory();
  settings.siemServers.QXPOLV_ValLck = servers.locked();

  ReadPolicyValue(settings.timeout, structure.Field(telemetry.m_timeout));
  // Any server with code 1 turns the switch on. For example, servers with codes 0, 1 and 3 read as
  // protocols 0, 0 and 1 with useTlsEncryption true.
  const bool anyTls = std::any_of(telemetry.m_servers.begin(), telemetry.m_servers.end(),
                                  [](const cTelemetryServer& server) { return server.m_protocol == product_tls; });
  // The switch has no product field of its own, so it takes the server list's mandatory and locked
  // flags.
  settings.useTlsEncryption = {anyTls, servers.mandatory(), servers.locked()};
  ReadPolicyValue(settings.excludeRules, structure.Field(telemetry.m_rules));
  ReadPolicyValue(settings.includeRules, structure.Field(telemetry.m_inclusiveRules));

  tq_qor::StructContext<cTelemetryTransfer> transfer(telemetry.m_transfer);
  ReadPolicyValue(settings.eventTransferSettings.maximumDataTransferTime,
                  transfer.Field(telemetry.m_transfer.m_maximumDataTransferTime));
  return settings;
}

void SiemTelemetrySettingsConverter::ApplySettings(SiemTelemetrySettingsConverter&,
                                                   const SiemTelemetry::Settings& settings,
                                                   IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  cTmProfileInfo& profileRecord = access.GetProfileForWrite(profileName);
  auto& telemetry =
      compatibility_layer::CheckedSettings<cEdrTelemetrySettings>(profileRecord, {source_file, write_settings_line});
  cTmProfileSettings& record = profileRecord.m_settings;
  tq_qor::StructContext<cTmProfileSettings> recordContext(record);
  WritePolicyValue(recordContext.Field(record.m_enabled), settings.enabled);

  tq_qor::StructContext<cEdrTelemetrySettings> structure(telemetry);
  WritePolicyValue(structure.Field(telemetry.m_serverCertificate), settings.serverCertificate);
  WritePolicyValue(structure.Field(telemetry.m_useClientPinnedCertificate), settings.useClientPinnedCertificate);
  WriteSecretPolicyValue(structure.Field(telemetry.m_clientPksPassword), settings.clientPKSPassword);
  WritePolicyValue(structure.Field(telemetry.m_clientPinnedCertificate), settings.clientPinnedCertificate);

  // Only the switch's value is used, since the list's flags come from siemServers. Continuing the
  // example, protocols 0, 0 and 1 with the switch on are written as codes 1, 1 and 3.
  const bool useTls = settings.useTlsEncryption.QXPOLV_Val;
  BuildProductList(
      telemetry.m_servers, settings.siemServers.QXPOLV_Val,
      [useTls](const SiemTelemetry::SiemServer& server, cTelemetryServer& out) {
        out.m_address = server.address;
        out.m_port = server.port;
        out.m_protocol = ToProductProtocol(server.protocol, useTls);
      },
      {source_file, server_list_line});
  // BuildProductList writes only the items, so the list's mandatory and locked flags are set here.
  SetPolicyFlags(structure.Field(telemetry.m_servers), settings.siemServers.QXPOLV_Mnd,
                 settings.siemServers.QXPOLV_ValLck);

  // The one timeout fills both product timeouts; GetSettings reads back only m_timeout.
  WritePolicyValue(structure.Field(telemetry.m_firstTimeout), settings.timeout);
  WritePolicyValue(structure.Field(telemetry.m_timeout), settings.timeout);
  WritePolicyValue(structure.Field(telemetry.m_rules), settings.excludeRules);
  WritePolicyValue(structure.Field(telemetry.m_inclusiveRules), settings.includeRules);

  // The transfer limit sits in a nested structure, so it gets its own context on both the read and
  // the write side.
  tq_qor::StructContext<cTelemetryTransfer> transfer(telemetry.m_transfer);
  WritePolicyValue(transfer.Field(telemetry.m_transfer.m_maximumDataTransferTime),
                   settings.eventTransferSettings.maximumDataTransferTime);
}

}  // namespace dremo_settings_compatibility::orvo
