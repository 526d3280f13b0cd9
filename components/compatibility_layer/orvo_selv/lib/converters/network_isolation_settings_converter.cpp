/*
 * Converts network isolation settings between the product's stored profile structures and the
 * compatibility structures, for the policy, the start task and the stop task. Each GetSettings
 * looks up the named profile through access, checks its settings object with ComponentOf, then
 * reads each field through a StructContext into a policy value. Each ApplySettings takes the
 * profile from GetProfileForWrite and writes the same fields. Exclusion rules are converted one by
 * one with ReadRule and WriteRule, and each rule's data source is mapped through a three-row
 * table. Every failure throws CheckFailedException, tagged with this file's text and a location
 * value for the step that failed.
 */
#include "converters/network_isolation_settings_converter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "components/compatibility_layer/converter_helpers.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

namespace ni = NetworkIsolation;

// The file text and the integer constants below form the location attached to each thrown
// CheckFailedException, one per read or write path, so a reported failure shows which converter
// step raised it.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/network_isolation_settings_converter";
constexpr int32_t read_data_source_line = 82;
constexpr int32_t write_data_source_line = 163;
constexpr int32_t read_start_task_line = 204;
constexpr int32_t write_start_task_line = 230;
constexpr int32_t read_stop_task_line = 272;
constexpr int32_t write_stop_task_line = 297;
constexpr int32_t read_settings_line = 338;
constexpr int32_t write_settings_line = 358;
// The failed reads of the settings and of the start task name the interface the original
// asked for.
constexpr uint32_t expected_interface_id = 512;

// The data source of a rule: the compatibility value, and the product's, absent for "none".
struct DataSourceRow {
  uint32_t compatibility;
  std::optional<uint32_t> product;
};
// The table maps both ways: 0 and 0, 1 and 1, 2 and an absent product value. Each value appears in
// only one row, so find_if finds at most one match in either direction.
constexpr DataSourceRow data_source_rows[] = {{0, 0}, {1, 1}, {2, std::nullopt}};

// Only a nonzero present flag turns the stored value into an engaged optional. Optionals compare
// on presence and then value. Example: present 1, value 1 gives 1. Present 0 gives 2, whatever
// value holds. Present 1, value 5 matches no row and throws.
uint32_t ReadDataSource(const tq::OptionalValue<uint32_t>& source) {
  const std::optional<uint32_t> product =
      source.present != 0 ? std::optional<uint32_t>(source.value) : std::optional<uint32_t>();
  const auto row = std::find_if(std::begin(data_source_rows), std::end(data_source_rows),
                                [&](const DataSourceRow& r) { return r.product == product; });
  if (row == std::end(data_source_rows)) {
    // The message prints the raw stored value, even though only the present case can reach this
    // point.
    throw qor::CheckFailedException(source_file, read_data_source_line)
        << "Unknown value of DataSource: " << source.value;
  }
  return row->compatibility;
}

// This is the reverse lookup, keyed by the compatibility value. Example: 1 gives product 1 paired
// with 1. 2 gives a brace-initialized value with no product. 7 throws.
tq::OptionalValue<uint32_t> WriteDataSource(uint32_t source) {
  const auto row = std::find_if(std::begin(data_source_rows), std::end(data_source_rows),
                                [&](const DataSourceRow& r) { return r.compatibility == source; });
  if (row == std::end(data_source_rows))
    throw qor::CheckFailedException(source_file, write_data_source_line) << "Unknown value of source: " << source;
  // The empty result is the form the write path uses for a compatibility value of 2.
  if (!row->product) return {};
  return {*row->product, 1};
}

// Each range is copied in order as a start and end pair. Any nonzero enabled byte counts as true.
// An empty product list still carries its flag.
ni::PortRanges ReadPorts(const qor::types::vector_t<cNetworkIsolationPortRange>& ports, uint8_t enabled) {
  ni::PortRanges out;
  out.enabled = enabled != 0;
  out.portRange.reserve(ports.size());
  for (const cNetworkIsolationPortRange& range : ports) out.portRange.push_back({range.m_start, range.m_end});
  return out;
}

// BuildProductList fills the product list from the ranges. The flag is then stored as exactly 0 or
// 1.
void WritePorts(const ni::PortRanges& in, qor::types::vector_t<cNetworkIsolationPortRange>& ports, uint8_t& enabled) {
  BuildProductList(ports, in.portRange, [](const ni::PortRange& range, cNetworkIsolationPortRange& target) {
    target.m_start = range.start;
    target.m_end = range.end;
  });
  enabled = in.enabled ? 1 : 0;
}

// The data source is read last but one, so an unknown stored source fails the whole read of the
// settings, not just this rule.
ni::NetworkExclusionRule ReadRule(const cNetworkIsolationRule& rule) {
  ni::NetworkExclusionRule out;
  out.name = rule.m_name;
  out.remoteAddress.enabled = rule.m_remoteAddressEnabled != 0;
  IsolationAddressToIpAddress(rule.m_remoteAddress, out.remoteAddress.ip);
  out.protocol = {rule.m_protocolEnabled != 0, rule.m_protocolId};
  out.localPorts = ReadPorts(rule.m_localPorts, rule.m_localPortsEnabled);
  out.remotePorts = ReadPorts(rule.m_remotePorts, rule.m_remotePortsEnabled);
  out.dataSource = ReadDataSource(rule.m_dataSource);
  out.applications.enabled = rule.m_applicationsEnabled != 0;
  out.applications.paths = rule.m_applications;
  return out;
}

// The address is taken without its zone text.
void WriteRule(const ni::NetworkExclusionRule& in, cNetworkIsolationRule& rule) {
  rule.m_name = in.name;
  // Only the octets are converted; the enabled flag is stored separately as 0 or 1.
  rule.m_remoteAddress = OctetsToIsolationAddress(in.remoteAddress.ip.octets);
  rule.m_remoteAddressEnabled = in.remoteAddress.enabled ? 1 : 0;
  rule.m_protocolId = in.protocol.id;
  rule.m_protocolEnabled = in.protocol.enabled ? 1 : 0;
  WritePorts(in.localPorts, rule.m_localPorts, rule.m_localPortsEnabled);
  WritePorts(in.remotePorts, rule.m_remotePorts, rule.m_remotePortsEnabled);
  // WriteDataSource can throw after the name, address, protocol and both port lists of this rule
  // are already assigned, leaving the rule partly updated.
  rule.m_dataSource = WriteDataSource(in.dataSource);
  rule.m_applications = in.applications.paths;
  rule.m_applicationsEnabled = in.applications.enabled ? 1 : 0;
}

// The converted rules are appended after whatever out already holds; the callers pass a freshly
// built Settings. The field's policy flags are copied only after every rule converted without
// throwing.
template <typename S, typename M>
void ReadRules(PolicyValue<qor::types::vector_t<ni::NetworkExclusionRule>>& out, const tq_qor::FieldRef<S, M>& field) {
  out.QXPOLV_Val.reserve(field.value().size());
  for (const cNetworkIsolationRule& rule : field.value()) out.QXPOLV_Val.push_back(ReadRule(rule));
  detail::ReadPolicyFlags(out, field);
}

// The list is written before the flags, so a rule that fails to convert leaves the field's flags
// unchanged.
template <typename S, typename M>
void WriteRules(const tq_qor::FieldRef<S, M>& field, const PolicyValue<qor::types::vector_t<ni::NetworkExclusionRule>>& in) {
  BuildProductList(field.value(), in.QXPOLV_Val, WriteRule);
  field.SetPolicyFlags(in.QXPOLV_Mnd, in.QXPOLV_ValLck);
}

// The component settings of the profile, which must be of the structure's id; a failed read
// of the settings or the start task names the expected interface.
template <typename Structure>
Structure& ComponentOf(cTmProfileInfo& profile, int32_t line, bool namesInterface) {
  // A null settings object fails the same way as one of another structure. IsBasedOn also accepts
  // structures based on the requested one, and only then is the static_cast done.
  cSerStruct* const component = profile.m_settings.m_settingsObject.get();
  if (component != nullptr && component->IsBasedOn(Structure::ser_id)) return *static_cast<Structure*>(component);
  qor::CheckFailedException failure(source_file, line);
  // Only the reads of the policy settings and of the start task pass true. The stop-task read and
  // every write pass false and throw with just the location.
  if (namesInterface) failure << "eiid = " << expected_interface_id;
  throw failure;
}

}  // namespace

NetworkIsolation::Settings NetworkIsolationSettingsConverter::GetSettings(NetworkIsolationSettingsConverter&,
                                                                          IProfileSettingsAccess& access,
                                                                          const ProfileInfo& profile) {
  // Reads use access's operator[], while writes go through GetProfileForWrite.
  auto& product = ComponentOf<cNetworkIsolationSettings>(access[profile.name], read_settings_line, true);
  tq_qor::StructContext<cNetworkIsolationSettings> context(product);
  ni::Settings settings;
  // The duration is read before the rules. A bad rule therefore discards a duration that was
  // already read, because the whole call throws.
  ReadPolicyValue(settings.isolationDuration, context.Field(product.m_isolationDuration));
  ReadRules(settings.exclusionRules, context.Field(product.m_exclusionRules));
  return settings;
}

void NetworkIsolationSettingsConverter::ApplySettings(NetworkIsolationSettingsConverter&,
                                                      const NetworkIsolation::Settings& settings,
                                                      IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // A profile whose settings are not cNetworkIsolationSettings throws here, before anything is
  // written.
  auto& product =
      ComponentOf<cNetworkIsolationSettings>(access.GetProfileForWrite(profileName), write_settings_line, false);
  tq_qor::StructContext<cNetworkIsolationSettings> context(product);
  WritePolicyValue(context.Field(product.m_isolationDuration), settings.isolationDuration);
  WriteRules(context.Field(product.m_exclusionRules), settings.exclusionRules);
}

NetworkIsolation::StartTaskSettings NetworkIsolationStartSettingsConverter::GetSettings(
    NetworkIsolationStartSettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  auto& product = ComponentOf<cNetworkIsolationStartTaskSettings>(access[profile.name], read_start_task_line, true);
  tq_qor::StructContext<cNetworkIsolationStartTaskSettings> context(product);
  ni::StartTaskSettings settings;
  ReadPolicyValue(settings.responseId, context.Field(product.m_responseId));
  ReadPolicyValue(settings.isolationDuration, context.Field(product.m_isolationDuration));
  ReadRules(settings.exclusionRules, context.Field(product.m_exclusionRules));
  return settings;
}

void NetworkIsolationStartSettingsConverter::ApplySettings(NetworkIsolationStartSettingsConverter&,
                                                           const NetworkIsolation::StartTaskSettings& settings,
                                                           IProfileSettingsAccess& access,
                                                           const qor::string8_t& profileName) {
  auto& product = ComponentOf<cNetworkIsolationStartTaskSettings>(access.GetProfileForWrite(profileName),
                                                                  write_start_task_line, false);
  tq_qor::StructContext<cNetworkIsolationStartTaskSettings> context(product);
  WritePolicyValue(context.Field(product.m_responseId), settings.responseId);
  // The flag is set to 1 before the duration is written, on every apply, whatever the incoming
  // settings hold.
  product.m_hasIsolationDuration = 1;
  WritePolicyValue(context.Field(product.m_isolationDuration), settings.isolationDuration);
  WriteRules(context.Field(product.m_exclusionRules), settings.exclusionRules);
}

NetworkIsolation::StopTaskSettings NetworkIsolationStopSettingsConverter::GetSettings(
    NetworkIsolationStopSettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // A failed read of the stop task carries no interface text, unlike the other two reads.
  auto& product = ComponentOf<cNetworkIsolationStopTaskSettings>(access[profile.name], read_stop_task_line, false);
  tq_qor::StructContext<cNetworkIsolationStopTaskSettings> context(product);
  ni::StopTaskSettings settings;
  ReadPolicyValue(settings.responseId, context.Field(product.m_responseId));
  return settings;
}

void NetworkIsolationStopSettingsConverter::ApplySettings(NetworkIsolationStopSettingsConverter&,
                                                          const NetworkIsolation::StopTaskSettings& settings,
                                                          IProfileSettingsAccess& access,
                                                          const qor::string8_t& profileName) {
  auto& product = ComponentOf<cNetworkIsolationStopTaskSettings>(access.GetProfileForWrite(profileName),
                                                                 write_stop_task_line, false);
  tq_qor::StructContext<cNetworkIsolationStopTaskSettings> context(product);
  WritePolicyValue(context.Field(product.m_responseId), settings.responseId);
}

}  // namespace dremo_settings_compatibility::orvo
