/*
 * Converts the detection-and-response exclusion rules between product records and compatibility
 * records, with one mapping per rule kind serving both directions. Small overloads (Text, Switch,
 * Number, Kind, Hash) each convert one field pair and choose the direction by which side is const.
 * Part and Origin group shared sub-records, and each Map lists one rule kind's field pairs. Read
 * builds a compatibility record from a const product rule, and the macro at the end turns every
 * Map into the public ToQorRule and ToTollenRule pair.
 */
#include "converters/edr_exclusion_conversion.h"

#include <type_traits>

#include "components/compatibility_layer/hex_text.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"

namespace dremo_settings_compatibility::edr_rule_enums {

// Each pair names a product enumeration and its compatibility counterpart, one pair per enumerated
// rule field; every pair feeds one table below.
constexpr char file_operation_product[] = "enum cFileRule::OperationType";
constexpr char file_operation_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::FileRuleOperationType";
constexpr char direction_product[] = "enum cNetworkCommunicationRule::Direction";
constexpr char direction_compatibility[] = "enum dremo_settings_compatibility::orvo::ExclusionsSettings::Direction";
constexpr char protocol_product[] = "enum cNetworkCommunicationRule::Protocol";
constexpr char protocol_compatibility[] = "enum dremo_settings_compatibility::orvo::ExclusionsSettings::Protocol";
constexpr char raw_socket_product[] = "enum cNetworkCommunicationRule::RawSocket";
constexpr char raw_socket_compatibility[] = "enum dremo_settings_compatibility::orvo::ExclusionsSettings::RawSocket";
constexpr char process_access_product[] = "enum cProcessAccessRule::OperationType";
constexpr char process_access_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::ProcessAccessOperationType";
constexpr char wmi_operation_product[] = "enum cWmiQueryRule::WmiOperationType";
constexpr char wmi_operation_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::WmiOperationType";
constexpr char wmi_remote_product[] = "enum cWmiQueryRule::WmiIsRemote";
constexpr char wmi_remote_compatibility[] = "enum dremo_settings_compatibility::orvo::ExclusionsSettings::WmiIsRemote";
constexpr char pipe_operation_product[] = "enum cNamedPipeRule::OperationType";
constexpr char pipe_operation_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::PipeOperationType";
constexpr char access_method_product[] = "enum cCodeInjectionSearchRule::AccessMethod";
constexpr char access_method_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::AccessMethod";
constexpr char registry_operation_product[] = "enum cRegistryChangeRule::OperationType";
constexpr char registry_operation_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::RegistryChangeOperationType";
constexpr char device_operation_product[] = "enum cDeviceRule::DeviceOperationType";
constexpr char device_operation_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::DeviceOperationType";
constexpr char system_drive_product[] = "enum cDeviceRule::SystemDrive";
constexpr char system_drive_compatibility[] =
    "enum dremo_settings_compatibility::orvo::ExclusionsSettings::IsSystemDrive";

// Each table takes its values from values_below with the count given, plus the two names, and
// ConvertEnum looks values up in it either way. A product value beyond the count makes conversion
// throw qor::CheckFailedException, so a new value needs a larger count here.
const EnumTable file_operation{values_below<10>, file_operation_product, file_operation_compatibility};
const EnumTable direction{values_below<3>, direction_product, direction_compatibility};
const EnumTable protocol{values_below<6>, protocol_product, protocol_compatibility};
const EnumTable raw_socket{values_below<3>, raw_socket_product, raw_socket_compatibility};
const EnumTable process_access_operation{values_below<3>, process_access_product, process_access_compatibility};
const EnumTable wmi_operation{values_below<3>, wmi_operation_product, wmi_operation_compatibility};
const EnumTable wmi_remote{values_below<3>, wmi_remote_product, wmi_remote_compatibility};
const EnumTable pipe_operation{values_below<3>, pipe_operation_product, pipe_operation_compatibility};
const EnumTable access_method{values_below<8>, access_method_product, access_method_compatibility};
const EnumTable registry_operation{values_below<7>, registry_operation_product, registry_operation_compatibility};
const EnumTable device_operation{values_below<2>, device_operation_product, device_operation_compatibility};
const EnumTable system_drive{values_below<3>, system_drive_product, system_drive_compatibility};

}  // namespace dremo_settings_compatibility::edr_rule_enums

namespace tq_qor {

namespace {

using dremo_settings_compatibility::ConversionDirection;
using dremo_settings_compatibility::ConvertEnum;
using dremo_settings_compatibility::EnumTable;
namespace enums = dremo_settings_compatibility::edr_rule_enums;

// Together with list_line, this forms the source location that the list builder reports when
// Entries cannot build a product list.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/edr_exclusion_conversion";
constexpr int32_t list_line = 120;

// Each field pair is written once: reading passes a const product record and a compatibility
// record to fill, writing a product record to fill and a const compatibility record. The
// overloads below pick the direction from the constness.
void Text(const cStringObj& product, qor::string8_t& compatibility) { ToQorString8(product, compatibility); }
// Writing goes through StoreText into the product's cStringObj instead of a plain assignment.
void Text(cStringObj& product, const qor::string8_t& compatibility) {
  dremo_settings_compatibility::detail::StoreText(compatibility, product);
}
// Any non-zero product value reads as true, while writing gives exactly 1 or 0. A stored 5
// therefore reads as true and is written back as 1, so a read-then-write round trip can change the
// product value.
void Switch(const uint32_t& product, qor::bool_t& compatibility) { compatibility = product != 0; }
void Switch(uint32_t& product, const qor::bool_t& compatibility) { product = compatibility ? 1 : 0; }
void Number(const uint32_t& product, uint32_t& compatibility) { compatibility = product; }
void Number(uint32_t& product, const uint32_t& compatibility) { product = compatibility; }
// ConvertEnum gets the direction passed in explicitly, and the table passed by each Map decides
// the mapping.
void Kind(const EnumTable& table, const uint32_t& product, uint32_t& compatibility) {
  compatibility = ConvertEnum(table, ConversionDirection::ProductToCompatibility, product);
}
void Kind(const EnumTable& table, uint32_t& product, const uint32_t& compatibility) {
  product = ConvertEnum(table, ConversionDirection::CompatibilityToProduct, compatibility);
}
// Hashes are hexadecimal text in the product and bytes in the compatibility record, so a
// 32-character MD5 text becomes 16 bytes. Text that is not hexadecimal throws std::runtime_error.
void Hash(const cStringObj& product, qor::blob_t& compatibility) { compatibility = HexTextToBlob(product); }
void Hash(cStringObj& product, const qor::blob_t& compatibility) { BlobToHexText(compatibility, product); }

// The constraint strips const from P, so one Part overload serves both reading and writing.
// Inside, the member accesses keep the outer constness and so pick the matching Switch or Text
// direction.
template <typename P, typename C>
void Part(P& product, C& compatibility)
  requires std::is_same_v<std::remove_const_t<P>, cEdrRuleSettings>
{
  Switch(product.m_applyToFirst, compatibility.applyToAMBRIK);
  Switch(product.m_applyToSecond, compatibility.applyToORVO);
  Switch(product.m_applyToThird, compatibility.applyToSIEM);
}
// This overload serves every process sub-record, including parents, access targets and handle
// sources and targets.
template <typename P, typename C>
void Part(P& product, C& compatibility)
  requires std::is_same_v<std::remove_const_t<P>, cEdrProcessInfo>
{
  Text(product.m_path, compatibility.path);
  Text(product.m_commandLine, compatibility.commandLine);
}
// A file sub-record holds three texts plus the MD5 and SHA-256 hashes, which go through Hash.
template <typename P, typename C>
void Part(P& product, C& compatibility)
  requires std::is_same_v<std::remove_const_t<P>, cEdrFileInfo>
{
  Text(product.m_description, compatibility.description);
  Text(product.m_originalFileName, compatibility.originalFileName);
  Text(product.m_version, compatibility.version);
  Hash(product.m_md5, compatibility.md5);
  Hash(product.m_sha256, compatibility.sha256);
}
// Only the DNS lookup rule carries this sub-record.
template <typename P, typename C>
void Part(P& product, C& compatibility)
  requires std::is_same_v<std::remove_const_t<P>, cEdrQueryData>
{
  Text(product.m_domainName, compatibility.domainName);
  Text(product.m_typeId, compatibility.typeId);
}

// The process, file, parent process and parent file parts that most rules carry.
template <typename P, typename C>
void Origin(P& product, C& compatibility) {
  // Both records must have all four members. Every rule kind calls this except the
  // network-communication and device rules.
  Part(product.m_process, compatibility.process);
  Part(product.m_file, compatibility.file);
  Part(product.m_parentProcess, compatibility.parentProcess);
  Part(product.m_parentFile, compatibility.parentFile);
}

// A product list of one-text entries and a compatibility list of one-text records.
template <typename Entry, typename Record, auto EntryText, auto RecordText>
void Entries(const cVector<Entry>& product, qor::types::vector_t<Record>& compatibility) {
  // Reserving first avoids regrowth. Each product entry appends one default record and then fills
  // its single text member, so order and duplicates carry over.
  compatibility.reserve(product.count());
  for (const Entry& entry : product) Text(entry.*EntryText, (compatibility.emplace_back().*RecordText));
}
template <typename Entry, typename Record, auto EntryText, auto RecordText>
void Entries(cVector<Entry>& product, const qor::types::vector_t<Record>& compatibility) {
  // The list builder receives a lambda that fills one new product entry per record, plus the
  // source location to report if building fails. In that case the member keeps its old entries.
  dremo_settings_compatibility::BuildProductList(
      product, compatibility, [](const Record& record, Entry& entry) { Text(entry.*EntryText, record.*RecordText); },
      {source_file, list_line});
}

// A process rule has no name field. Besides the shared parts, it has one switch for each event
// kind the exclusion applies to.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cProcessRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Origin(p, c);
  Switch(p.m_fileChangeEvents, c.useRuleInFileChangeEvents);
  Switch(p.m_networkCommunication, c.useRuleInNetworkCommunication);
  Switch(p.m_consoleInteractiveInput, c.useRuleInProcessConsoleInteractiveInput);
  Switch(p.m_moduleLoadEvents, c.useRuleInProcessModuleLoadEvents);
  Switch(p.m_registryChangeEvents, c.useRuleInRegistryChangeEvents);
  Switch(p.m_dnsLookupEvents, c.useRuleInDnsLookupEvents);
  Switch(p.m_ldapSearchEvents, c.useRuleInLDAPSearchEvents);
  Switch(p.m_processAccessEvents, c.useRuleInProcessAccessEvents);
  Switch(p.m_wmiQueryEvents, c.useRuleInWmiQueryEvents);
  Switch(p.m_namedPipeEvents, c.useRuleInNamedPipeEvents);
  Switch(p.m_codeInjectionEvents, c.useRuleInCodeInjectionEvents);
  Switch(p.m_amsiScanEvents, c.useRuleInAmsiScanEvents);
}

// The operation kind goes through the file-operation table; the previous path is plain text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cFileRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Text(p.m_path, c.path);
  Text(p.m_previousPath, c.previousPath);
  Kind(enums::file_operation, p.m_operationType, c.operationType);
  Origin(p, c);
}

// The aliases keep the Entries arguments short: each list entry has one text member on both sides,
// named by the member pointers. Port ranges and addresses pass as text without parsing, while the
// protocol number and certificate check result are copied unchanged.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cNetworkCommunicationRule>
{
  using Process = edr_rules::ProcessWithEnable;
  using Subject = edr_rules::TlsCertificateSubject;
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Kind(enums::direction, p.m_direction, c.direction);
  Kind(enums::protocol, p.m_protocol, c.protocol);
  Kind(enums::raw_socket, p.m_rawSocket, c.rawSocket);
  Number(p.m_protocolNumber, c.protocolNumber);
  Text(p.m_localPortRange, c.localPortRange);
  Text(p.m_remotePortRange, c.remotePortRange);
  Text(p.m_localAddress, c.localAdress);
  Text(p.m_remoteAddress, c.remoteAdress);
  Switch(p.m_applyProcesses, c.applyProcesses);
  Entries<cEdrProcessEntry, Process, &cEdrProcessEntry::m_process, &Process::process>(p.m_processes, c.processes);
  Text(p.m_tlsSni, c.tlsSni);
  Hash(p.m_tlsCertificateMd5, c.tlsCertificateMd5);
  Entries<cEdrTlsSubject, Subject, &cEdrTlsSubject::m_name, &Subject::name>(p.m_tlsCertificateSubjects,
                                                                              c.tlsCertificateSubjectNames);
  Text(p.m_tlsCertificateIssuer, c.tlsCertificateIssuerName);
  Number(p.m_tlsCertificateCheckResult, c.tlsCertificateCheckResult);
}

// The query data converts as its own sub-record. The server address, options, status and answer
// all pass as text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cDnsLookupRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Origin(p, c);
  Text(p.m_dnsServerAddress, c.dnsServerIpAddress);
  Text(p.m_queryOptions, c.queryOptions);
  Text(p.m_queryStatus, c.queryStatus);
  Part(p.m_queryData, c.queryData);
  Text(p.m_answerData, c.answerData);
}

// The search base maps to ldapSearchDn, and all four search fields are plain text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cLdapSearchRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Text(p.m_searchScope, c.ldapSearchScope);
  Text(p.m_searchFilter, c.ldapSearchFilter);
  Text(p.m_searchBase, c.ldapSearchDn);
  Text(p.m_searchAttributes, c.ldapSearchAttributes);
  Origin(p, c);
}

// Besides the shared origin, six more process and file sub-records describe the target and the
// handle source and target. Each goes through the same Part overloads.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cProcessAccessRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Origin(p, c);
  Part(p.m_targetProcess, c.targetProcess);
  Part(p.m_targetFile, c.targetFile);
  Part(p.m_sourceHandleProcess, c.sourceHandleProcess);
  Part(p.m_sourceHandleFile, c.sourceHandleFile);
  Part(p.m_targetHandleProcess, c.targetHandleProcess);
  Part(p.m_targetHandleFile, c.targetHandleFile);
  Text(p.m_requestedAccess, c.requestedAccess);
  Kind(enums::process_access_operation, p.m_operationType, c.operationType);
  Text(p.m_callTrace, c.callTrace);
}

// The operation and the remote flag each go through their own table; the rest is text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cWmiQueryRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Origin(p, c);
  Kind(enums::wmi_operation, p.m_operationType, c.wmiOperationType);
  Kind(enums::wmi_remote, p.m_isRemote, c.isRemote);
  Text(p.m_machineName, c.wmiMachineName);
  Text(p.m_userName, c.wmiUserName);
  Text(p.m_query, c.wmiQuery);
  Text(p.m_namespaceName, c.wmiNamespaceName);
  Text(p.m_filterName, c.wmiFilterName);
  Text(p.m_consumerName, c.wmiConsumerName);
  Text(p.m_consumerText, c.wmiConsumerText);
}

// The pipe operation goes through its own table, and the pipe name is plain text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cNamedPipeRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Text(p.m_pipeName, c.pipeName);
  Kind(enums::pipe_operation, p.m_operationType, c.operationType);
  Origin(p, c);
}

// The access method goes through its table, and the injection fields are text.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cCodeInjectionSearchRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Kind(enums::access_method, p.m_accessMethod, c.accessMethod);
  Text(p.m_callTrace, c.callTrace);
  Text(p.m_modifiedCommandLine, c.modifiedCommandLine);
  Text(p.m_injectedAddress, c.injectedAddress);
  Text(p.m_injectedImageName, c.injectedDllImageName);
  Text(p.m_injectedImagePath, c.injectedDllImagePath);
  Origin(p, c);
}

// The registry file name maps to registryFileFullName, and the operation goes through the registry
// table.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cRegistryChangeRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Origin(p, c);
  Text(p.m_path, c.path);
  Text(p.m_valueName, c.valueName);
  Text(p.m_valueData, c.valueData);
  Kind(enums::registry_operation, p.m_operationType, c.operationType);
  Text(p.m_registryFileName, c.registryFileFullName);
}

// Device rules carry no origin parts. The operation and system-drive fields each use their own
// table.
template <typename P, typename C>
void Map(P& p, C& c)
  requires std::is_same_v<std::remove_const_t<P>, cDeviceRule>
{
  Part(p.m_ruleSettings, c.ruleSettings);
  Text(p.m_ruleName, c.ruleName);
  Kind(enums::device_operation, p.m_operationType, c.deviceOperationType);
  Text(p.m_deviceType, c.deviceType);
  Text(p.m_deviceId, c.deviceId);
  Text(p.m_deviceName, c.deviceName);
  Text(p.m_devicePath, c.devicePath);
  Kind(enums::system_drive, p.m_systemDrive, c.isSystemDrive);
}

// Default-constructs the compatibility record and fills it through the Map for the product type.
// Because the product argument is const, the reading overloads are chosen.
template <typename Compat, typename Product>
Compat Read(const Product& rule) {
  Compat out;
  Map(rule, out);
  return out;
}

}  // namespace

// Each use defines the public pair for one rule kind. ToTollenRule passes the product first
// because every Map takes the product record before the compatibility one, and the const rule
// selects the writing overloads.
#define SETMORPH_EDR_RULE_KIND(Product, Compat)                                                         \
  edr_rules::Compat ToQorRule(const Product& rule) { return Read<edr_rules::Compat>(rule); }            \
  void ToTollenRule(const edr_rules::Compat& rule, Product& out) { Map(out, rule); }
// There are eleven kinds, and each needs a Map above with a matching constraint; a kind listed
// here without one does not compile.
SETMORPH_EDR_RULE_KIND(cProcessRule, ProcessRule)
SETMORPH_EDR_RULE_KIND(cFileRule, FileRule)
SETMORPH_EDR_RULE_KIND(cNetworkCommunicationRule, NetworkCommunicationRule)
SETMORPH_EDR_RULE_KIND(cDnsLookupRule, DnsLookupRule)
SETMORPH_EDR_RULE_KIND(cLdapSearchRule, LDAPSearchRule)
SETMORPH_EDR_RULE_KIND(cProcessAccessRule, ProcessAccessRule)
SETMORPH_EDR_RULE_KIND(cWmiQueryRule, WmiQueryRule)
SETMORPH_EDR_RULE_KIND(cNamedPipeRule, NamedPipeRule)
SETMORPH_EDR_RULE_KIND(cCodeInjectionSearchRule, CodeInjectionRule)
SETMORPH_EDR_RULE_KIND(cRegistryChangeRule, RegistryChangeRule)
SETMORPH_EDR_RULE_KIND(cDeviceRule, DeviceRule)
#undef SETMORPH_EDR_RULE_KIND

}  // namespace tq_qor
