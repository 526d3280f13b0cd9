/*
 * Converts the controller investigation and check settings between the product structure of a
 * profile the caller hands in and the compatibility structures. Both converters read or write one
 * list of controller configurations, each converted by a chain of helpers. The check task's
 * configuration first runs the shared part, then adds its own members, including a firmware list.
 * Lists are read with ReadProductList and written with BuildProductList, which receives a location
 * for its failures, and each list's mandatory and locked bits travel beside its items. The check
 * task also converts performOnce after the list.
 */
#include "converters/plc_checker_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/plc_checker_settings_converter";
// Passed with source_file to the helpers that throw; there is one constant for each profile read,
// profile write and list build.
constexpr int32_t investigator_read_line = 191;
constexpr int32_t investigator_write_line = 212;
constexpr int32_t investigator_list_line = 224;
constexpr int32_t checker_read_line = 236;
constexpr int32_t checker_write_line = 258;
constexpr int32_t checker_list_line = 270;
constexpr int32_t endpoints_line = 137;
constexpr int32_t firmwares_line = 163;
constexpr int32_t hash_line = 152;

// The same table both ways, so that a type the product cannot read back is refused on write
// instead of being cut to its low 16 bits.
constexpr EnumTable plc_type_table = {values_below<18>, "unsigned short",
                                      "enum dremo_settings_compatibility::orvo::PlcChecker::PlcType"};

// Narrow texts travel through the older framework's narrow code page.
void ReadNarrow(const cStringObj& from, qor::string8_t& to) { tq_qor::ToQorString8(from, to); }
void WriteNarrow(const qor::string8_t& from, cStringObj& to) { detail::StoreText(from, to); }

// Copies the connection member by member; bytes become booleans by being non-zero, and narrow
// texts go through ReadNarrow.
void ReadConnection(const cPlcConnectionSettings& from, PlcChecker::PlcConnectionSettings& to) {
  to.connectionTimeout = from.m_connectionTimeout;
  ReadNarrow(from.m_password, to.password);
  to.isVirtualController = from.m_isVirtualController != 0;
  to.readDbDataBlocks = from.m_readDbDataBlocks != 0;
  to.isPasswordEnabled = from.m_isPasswordEnabled != 0;
  ReadNarrow(from.m_login, to.login);
  ReadNarrow(from.m_hostIpAddress, to.hostIpAddress);
  to.hostVdAddress = from.m_hostVdAddress;
}

// Writes the booleans as 0 or 1, so a read after a write gives the same values.
void WriteConnection(const PlcChecker::PlcConnectionSettings& from, cPlcConnectionSettings& to) {
  to.m_connectionTimeout = from.connectionTimeout;
  WriteNarrow(from.password, to.m_password);
  to.m_isVirtualController = from.isVirtualController ? 1 : 0;
  to.m_readDbDataBlocks = from.readDbDataBlocks ? 1 : 0;
  to.m_isPasswordEnabled = from.isPasswordEnabled ? 1 : 0;
  WriteNarrow(from.login, to.m_login);
  WriteNarrow(from.hostIpAddress, to.m_hostIpAddress);
  to.m_hostVdAddress = from.hostVdAddress;
}

void ReadEndpoint(const cPlcEndpoint& from, PlcChecker::PlcEndpoint& to) {
  ReadNarrow(from.m_ipAddress, to.ipAddress);
  to.portNumber = from.m_portNumber;
  to.rackNumber = from.m_rackNumber;
  to.slotNumber = from.m_slotNumber;
  to.vdAddress = from.m_vdAddress;
  to.telnetPort = from.m_telnetPort;
}

void WriteEndpoint(const PlcChecker::PlcEndpoint& from, cPlcEndpoint& to) {
  WriteNarrow(from.ipAddress, to.m_ipAddress);
  to.m_portNumber = from.portNumber;
  to.m_rackNumber = from.rackNumber;
  to.m_slotNumber = from.slotNumber;
  to.m_vdAddress = from.vdAddress;
  to.m_telnetPort = from.telnetPort;
}

// Copies the hash byte by byte into a vector sized up front; the timestamp is converted from the
// product's time form, and the description goes through LoadText rather than the narrow path.
void ReadFirmware(const cPlcFirmware& from, PlcChecker::Firmware& to) {
  to.hash.reserve(from.m_hash.count());
  for (const uint8_t byte : from.m_hash) to.hash.push_back(byte);
  to.timestamp = tq_qor::TollenTimeToDatetime(from.m_timestamp);
  ReadNarrow(from.m_plcInfo, to.plcInfo);
  detail::LoadText(from.m_description, to.description);
}

void WriteFirmware(const PlcChecker::Firmware& from, cPlcFirmware& to) {
  // The hash goes through BuildProductList like any other list, so a failing hash build reports at
  // hash_line before the timestamp and texts are written.
  BuildProductList(to.m_hash, from.hash, [](uint8_t byte, uint8_t& stored) { stored = byte; },
                   {source_file, hash_line});
  to.m_timestamp = tq_qor::DatetimeToTollenTime(from.timestamp);
  WriteNarrow(from.plcInfo, to.m_plcInfo);
  detail::StoreText(from.description, to.m_description);
}

// The configuration part that both tasks share.
void ReadConfig(const cPlcConfig& from, PlcChecker::PlcConfig& to) {
  ReadNarrow(from.m_id, to.id);
  ReadNarrow(from.m_internalId, to.internalId);
  detail::LoadText(from.m_description, to.description);
  // A type outside 0 to 17 makes ConvertEnum fail, so the connection and endpoints after it are
  // not read.
  to.plcType = ConvertEnum(plc_type_table, ConversionDirection::ProductToCompatibility, from.m_plcType);
  ReadConnection(from.m_settings, to.settings);
  ReadProductList(to.endpoints, from.m_endpoints, &ReadEndpoint);
}

void WriteConfig(const PlcChecker::PlcConfig& from, cPlcConfig& to) {
  WriteNarrow(from.id, to.m_id);
  WriteNarrow(from.internalId, to.m_internalId);
  detail::StoreText(from.description, to.m_description);
  // The table only passes values below 18, so the cast to uint16_t keeps the value whole.
  to.m_plcType =
      static_cast<uint16_t>(ConvertEnum(plc_type_table, ConversionDirection::CompatibilityToProduct, from.plcType));
  WriteConnection(from.settings, to.m_settings);
  // The endpoints are built last and report their failures at endpoints_line.
  BuildProductList(to.m_endpoints, from.endpoints, &WriteEndpoint, {source_file, endpoints_line});
}

void ReadCheckerConfig(const cPlcCheckerConfig& from, PlcChecker::PlcCheckerConfig& to) {
  // The shared part is read from the same object, passed as a cPlcConfig, before the check task's
  // own members.
  ReadConfig(from, to);
  to.enabled = from.m_enabled != 0;
  to.pollingInterval = from.m_pollingInterval;
  ReadProductList(to.goodFirmwares, from.m_goodFirmwares, &ReadFirmware);
}

void WriteCheckerConfig(const PlcChecker::PlcCheckerConfig& from, cPlcCheckerConfig& to) {
  WriteConfig(from, to);
  to.m_enabled = from.enabled ? 1 : 0;
  to.m_pollingInterval = from.pollingInterval;
  // Firmware lists nest inside each configuration, so a failing firmware fails the configuration
  // list it belongs to.
  BuildProductList(to.m_goodFirmwares, from.goodFirmwares, &WriteFirmware, {source_file, firmwares_line});
}

// The configuration list with the flags of its member in the settings' masks.
template <typename Settings, typename Element, typename List, typename Convert>
void ReadConfigList(PolicyValue<List>& out, tq_qor::StructContext<Settings>& structure, cVector<Element>& member,
                    Convert convert) {
  // The field wraps the member, so value, mandatory and locked all come from the same place.
  const auto field = structure.Field(member);
  ReadProductList(out.QXPOLV_Val, field.value(), convert);
  out.QXPOLV_Mnd = field.mandatory();
  out.QXPOLV_ValLck = field.locked();
}

// The new list replaces the member only once every configuration converted.
template <typename Settings, typename Element, typename List, typename Convert>
void WriteConfigList(tq_qor::StructContext<Settings>& structure, cVector<Element>& member, const PolicyValue<List>& in,
                     Convert convert, int32_t line) {
  const auto field = structure.Field(member);
  // The flags are set only after the build returned, so a failing conversion leaves the bits
  // unchanged.
  BuildProductList(field.value(), in.QXPOLV_Val, convert, {source_file, line});
  SetPolicyFlags(field, in.QXPOLV_Mnd, in.QXPOLV_ValLck);
}

}  // namespace

PlcChecker::PlcInvestigatorSettings PlcInvestigatorSettingsConverter::GetSettings(PlcInvestigatorSettingsConverter&,
                                                                                  IProfileSettingsAccess& access,
                                                                                  const ProfileInfo& profile) {
  // Reads the profile the caller hands in, not a fixed one, and reports failures at
  // investigator_read_line.
  cPlcInvestigatorSettings& product = compatibility_layer::GetSettings<cPlcInvestigatorSettings>(
      access, profile.name, {source_file, investigator_read_line});
  PlcChecker::PlcInvestigatorSettings settings;
  tq_qor::StructContext<cPlcInvestigatorSettings> structure(product);
  ReadConfigList(settings.plcConfigList, structure, product.m_plcConfigList, &ReadConfig);
  return settings;
}

void PlcInvestigatorSettingsConverter::ApplySettings(PlcInvestigatorSettingsConverter&,
                                                     const PlcChecker::PlcInvestigatorSettings& settings,
                                                     IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // The profile is fetched for writing before the list is built.
  cPlcInvestigatorSettings& product = compatibility_layer::GetSettingsForWrite<cPlcInvestigatorSettings>(
      access, profile.name, {source_file, investigator_write_line});
  tq_qor::StructContext<cPlcInvestigatorSettings> structure(product);
  WriteConfigList(structure, product.m_plcConfigList, settings.plcConfigList, &WriteConfig, investigator_list_line);
}

PlcChecker::PlcCheckerSettings PlcCheckerSettingsConverter::GetSettings(PlcCheckerSettingsConverter&,
                                                                        IProfileSettingsAccess& access,
                                                                        const ProfileInfo& profile) {
  cPlcCheckerSettings& product =
      compatibility_layer::GetSettings<cPlcCheckerSettings>(access, profile.name, {source_file, checker_read_line});
  PlcChecker::PlcCheckerSettings settings;
  tq_qor::StructContext<cPlcCheckerSettings> structure(product);
  // The list is read before performOnce, so a failing configuration ends the read before
  // performOnce is looked at.
  ReadConfigList(settings.plcConfigList, structure, product.m_plcConfigList, &ReadCheckerConfig);
  ReadPolicyValue(settings.performOnce, structure.Field(product.m_performOnce));
  return settings;
}

void PlcCheckerSettingsConverter::ApplySettings(PlcCheckerSettingsConverter&,
                                                const PlcChecker::PlcCheckerSettings& settings,
                                                IProfileSettingsAccess& access, const ProfileInfo& profile) {
  cPlcCheckerSettings& product = compatibility_layer::GetSettingsForWrite<cPlcCheckerSettings>(
      access, profile.name, {source_file, checker_write_line});
  tq_qor::StructContext<cPlcCheckerSettings> structure(product);
  // performOnce is written only after the whole list succeeded; a failing list leaves it as it
  // was.
  WriteConfigList(structure, product.m_plcConfigList, settings.plcConfigList, &WriteCheckerConfig, checker_list_line);
  WritePolicyValue(structure.Field(product.m_performOnce), settings.performOnce);
}

}  // namespace dremo_settings_compatibility::orvo
