// Proxy server, reports, syslog export and backup storage of the general application settings.
#include <cstdint>
#include <optional>
#include <utility>

#include "components/compatibility_layer/base64_conversion.h"
#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/tollen/results.h"
#include "converters/application_settings_groups.h"
#include "converters/syslog_port_text.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo::application_settings {

namespace {

using namespace ApplicationSettings;

// WritePort reports this location, with source_file, when a syslog port text does not parse. Both
// ports share it.
constexpr int32_t syslog_port_line = 512;

// Each enum table names the product enum first and the compatibility enum second, and covers the
// values below its bound. That is four proxy authentication modes here, and two syslog formats and
// two protocols below.
constexpr EnumTable proxy_authentication_table = {
    values_below<4>, "enum enProxyAuthenticationMode",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::ProxyAuthenticationMode"};
constexpr EnumTable syslog_format_table = {
    values_below<2>, "enum enSyslogFormatType",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::SyslogFormat"};
constexpr EnumTable syslog_protocol_table = {
    values_below<2>, "enum enSyslogProtocolType",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::SyslogProtocol"};

// The product stores the port as a 16-bit number and the compatibility side stores it as text.
// SyslogPortToText makes the text, and the field's mandatory and locked flags are copied
// unchanged.
void ReadPort(PolicyValue<qor::string16_t>& out, const tq_qor::FieldRef<cSyslogSettings, uint16_t>& field) {
  out.QXPOLV_Val = SyslogPortToText(field.value());
  detail::ReadPolicyFlags(out, field);
}

// The text is parsed before the field is touched. A text such as "70000", outside 0 to 65535,
// therefore throws with the field's value and flags unchanged.
void WritePort(const tq_qor::FieldRef<cSyslogSettings, uint16_t>& field, const PolicyValue<qor::string16_t>& in) {
  const std::optional<uint16_t> port = SyslogPortFromText(in.QXPOLV_Val);
  if (!port) throw qor::CheckFailedException(source_file, syslog_port_line);
  field.value() = *port;
  field.SetPolicyFlags(in.QXPOLV_Mnd, in.QXPOLV_ValLck);
}

}  // namespace

// Copies each proxy member with its policy flags. Only the password needs conversion, since the
// product keeps it as Base64 text and the compatibility side keeps it as bytes.
void ReadProxy(ProxyServer& out, cProxySettings& proxy) {
  tq_qor::StructContext<cProxySettings> structure(proxy);
  ReadPolicyValue(out.useProxy, structure.Field(proxy.m_useProxy));
  ReadPolicyValue(out.autoDetectSettings, structure.Field(proxy.m_autoDetectSettings));
  ReadPolicyValue(out.bypassForLocalAddresses, structure.Field(proxy.m_bypassForLocalAddresses));
  ReadPolicyValue(out.enableAuthentication, structure.Field(proxy.m_authenticationOn));
  ReadPolicyValue(out.serverAddress, structure.Field(proxy.m_serverAddress));
  ReadPolicyValue(out.serverPort, structure.Field(proxy.m_serverPort));
  ReadPolicyValue(out.userAccount, structure.Field(proxy.m_userAccount));
  // A password that cannot be decoded (for lack of memory, or a stored text that does not
  // convert to narrow text) fails the read: no bytes in its place would be applied back as
  // the password.
  qor::blob_t password;
  // The password is decoded into a local blob and swapped in only after ThrowIfFailed passes, so
  // out.userPassword keeps its earlier bytes when decoding fails.
  tq::ThrowIfFailed(TryConvertBase64ToBlob(proxy.m_strProxyPassword, password));
  out.userPassword.QXPOLV_Val.swap(password);
  detail::ReadPolicyFlags(out.userPassword, structure.Field(proxy.m_strProxyPassword));
  ReadPolicyEnum(out.authenticationType, structure.Field(proxy.m_authenticationMode), proxy_authentication_table);
}

// Members are written in this fixed order with no rollback. An exception at the password leaves
// every member above it already changed.
void WriteProxy(cProxySettings& proxy, const ProxyServer& in) {
  tq_qor::StructContext<cProxySettings> structure(proxy);
  WritePolicyValue(structure.Field(proxy.m_useProxy), in.useProxy);
  WritePolicyValue(structure.Field(proxy.m_bypassForLocalAddresses), in.bypassForLocalAddresses);
  WritePolicyValue(structure.Field(proxy.m_autoDetectSettings), in.autoDetectSettings);
  WritePolicyValue(structure.Field(proxy.m_authenticationOn), in.enableAuthentication);
  WritePolicyValue(structure.Field(proxy.m_serverAddress), in.serverAddress);
  WritePolicyValue(structure.Field(proxy.m_serverPort), in.serverPort);
  WritePolicyValue(structure.Field(proxy.m_userAccount), in.userAccount);
  // The stored password stays as it was when its text cannot be made.
  cStringObj password;
  // Encoding into a local string first means a failed encode throws before StoreSecretText clears
  // the old secret.
  tq::ThrowIfFailed(TryConvertBlobToBase64(in.userPassword.QXPOLV_Val, password));
  StoreSecretText(proxy.m_strProxyPassword, std::move(password));
  // The flags are set after the value, on the same field ReadProxy reads them from, so a round
  // trip keeps them.
  structure.Field(proxy.m_strProxyPassword).SetPolicyFlags(in.userPassword.QXPOLV_Mnd, in.userPassword.QXPOLV_ValLck);
  WritePolicyEnum(structure.Field(proxy.m_authenticationMode), in.authenticationType, proxy_authentication_table);
}

// Each limit is read as a pair, its on-switch and its value, into the enabled member and the
// period or size member of the matching limit.
void ReadReports(Reports& out, cReportsSettings& reports) {
  tq_qor::StructContext<cReportsSettings> structure(reports);
  ReadLimitPair(out.limitMaxStorePeriod.enabled, out.limitMaxStorePeriod.period, structure,
                reports.m_storePeriodLimitOn, reports.m_storePeriodLimit);
  ReadLimitPair(out.limitMaxFileSize.enabled, out.limitMaxFileSize.size, structure, reports.m_fileSizeLimitOn,
                reports.m_fileSizeLimit);
}

// Mirrors ReadReports pair by pair, so each switch and value land in the product members they are
// read from.
void WriteReports(cReportsSettings& reports, const Reports& in) {
  tq_qor::StructContext<cReportsSettings> structure(reports);
  WriteLimitPair(structure, reports.m_storePeriodLimitOn, reports.m_storePeriodLimit, in.limitMaxStorePeriod.enabled,
                 in.limitMaxStorePeriod.period);
  WriteLimitPair(structure, reports.m_fileSizeLimitOn, reports.m_fileSizeLimit, in.limitMaxFileSize.enabled,
                 in.limitMaxFileSize.size);
}

// The two ports go through ReadPort, because their text form differs from the stored number. Every
// other member is copied as a policy value or through its enum table.
void ReadSyslog(SyslogReports& out, cSyslogSettings& syslog) {
  tq_qor::StructContext<cSyslogSettings> structure(syslog);
  ReadPolicyValue(out.enabled, structure.Field(syslog.m_exportOn));
  ReadPolicyValue(out.removeLocalCopies, structure.Field(syslog.m_removeLocalCopies));
  ReadPolicyEnum(out.format, structure.Field(syslog.m_format), syslog_format_table);
  ReadPolicyEnum(out.protocol, structure.Field(syslog.m_protocol), syslog_protocol_table);
  ReadPolicyValue(out.primaryServer, structure.Field(syslog.m_primaryServer));
  ReadPort(out.primaryPort, structure.Field(syslog.m_primaryPort));
  ReadPolicyValue(out.secondaryServer, structure.Field(syslog.m_secondaryServer));
  ReadPort(out.secondaryPort, structure.Field(syslog.m_secondaryPort));
  ReadPolicyValue(out.useSecondary, structure.Field(syslog.m_useSecondary));
  ReadPolicyValue(out.connectionLifetime, structure.Field(syslog.m_connectionLifetime));
  ReadPolicyValue(out.reconnectAttemptDelay, structure.Field(syslog.m_reconnectAttemptDelay));
  ReadPolicyValue(out.serverCertificate, structure.Field(syslog.m_serverCertificate));
  ReadPolicyValue(out.useClientPinnedCertificate, structure.Field(syslog.m_useClientPinnedCertificate));
  // The key store password's flags are kept on the member that follows it.
  out.clientPKSPassword.QXPOLV_Val = syslog.m_clientPKSPassword;
  detail::ReadPolicyFlags(out.clientPKSPassword, structure.Field(syslog.clientPKSPasswordTollaOriginal));
  ReadPolicyValue(out.clientPinnedCertificate, structure.Field(syslog.m_clientPinnedCertificate));
}

// A port text that fails to parse throws part way through. With a bad secondary port, the
// switches, format, protocol, primary server, primary port and secondary server are already
// written and stay written.
void WriteSyslog(cSyslogSettings& syslog, const SyslogReports& in) {
  tq_qor::StructContext<cSyslogSettings> structure(syslog);
  WritePolicyValue(structure.Field(syslog.m_exportOn), in.enabled);
  WritePolicyValue(structure.Field(syslog.m_removeLocalCopies), in.removeLocalCopies);
  WritePolicyEnum(structure.Field(syslog.m_format), in.format, syslog_format_table);
  WritePolicyEnum(structure.Field(syslog.m_protocol), in.protocol, syslog_protocol_table);
  WritePolicyValue(structure.Field(syslog.m_primaryServer), in.primaryServer);
  WritePort(structure.Field(syslog.m_primaryPort), in.primaryPort);
  WritePolicyValue(structure.Field(syslog.m_secondaryServer), in.secondaryServer);
  WritePort(structure.Field(syslog.m_secondaryPort), in.secondaryPort);
  WritePolicyValue(structure.Field(syslog.m_useSecondary), in.useSecondary);
  WritePolicyValue(structure.Field(syslog.m_connectionLifetime), in.connectionLifetime);
  WritePolicyValue(structure.Field(syslog.m_reconnectAttemptDelay), in.reconnectAttemptDelay);
  WritePolicyValue(structure.Field(syslog.m_serverCertificate), in.serverCertificate);
  WritePolicyValue(structure.Field(syslog.m_useClientPinnedCertificate), in.useClientPinnedCertificate);
  WriteSecretPolicyValue(structure.Field(syslog.m_clientPKSPassword), in.clientPKSPassword);
  // The flags go to the same following member that ReadSyslog reads them from, so they survive a
  // round trip.
  structure.Field(syslog.clientPKSPasswordTollaOriginal)
      .SetPolicyFlags(in.clientPKSPassword.QXPOLV_Mnd, in.clientPKSPassword.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(syslog.m_clientPinnedCertificate), in.clientPinnedCertificate);
}

// Uses the caller's product context instead of a new one, because the three backup limits are
// members of cProductSettings itself.
void ReadBackupStorage(BackupStorage& out, ProductContext& structure) {
  cProductSettings& product = structure.structure();
  ReadLimitPair(out.limitMaxStorePeriod.enabled, out.limitMaxStorePeriod.period, structure,
                product.m_backupStorePeriodLimitOn, product.m_backupStorePeriodLimit);
  ReadLimitPair(out.limitMaxStorageSize.enabled, out.limitMaxStorageSize.size, structure,
                product.m_backupStorageSizeLimitOn, product.m_backupStorageSizeLimit);
  ReadLimitPair(out.limitThreshold.enabled, out.limitThreshold.size, structure, product.m_backupFreeSpaceThresholdOn,
                product.m_backupFreeSpaceThreshold);
}

// Each switch and limit value is written back to the members ReadBackupStorage reads, with the
// free-space threshold last.
void WriteBackupStorage(ProductContext& structure, const BackupStorage& in) {
  cProductSettings& product = structure.structure();
  WriteLimitPair(structure, product.m_backupStorePeriodLimitOn, product.m_backupStorePeriodLimit,
                 in.limitMaxStorePeriod.enabled, in.limitMaxStorePeriod.period);
  WriteLimitPair(structure, product.m_backupStorageSizeLimitOn, product.m_backupStorageSizeLimit,
                 in.limitMaxStorageSize.enabled, in.limitMaxStorageSize.size);
  WriteLimitPair(structure, product.m_backupFreeSpaceThresholdOn, product.m_backupFreeSpaceThreshold,
                 in.limitThreshold.enabled, in.limitThreshold.size);
}

}  // namespace dremo_settings_compatibility::orvo::application_settings
