/*
 * Converts integrity monitor rules between the product's mixed rule records and the compatibility
 * side's typed file and registry rules, together with the monitoring block and device monitoring
 * that hold them. Each product rule record has a file part and a registry part. On read, the part
 * that has scope records decides the rule's kind; on write, only the part of the rule's own kind
 * is filled. Change flags map to modification-mask bits through two tables, and principals split
 * into an identifier list and an account list. Each product list build carries a source position
 * that a failure reports.
 */
#include "converters/system_integrity_monitor_rules.h"

#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/principal_lists.h"

namespace dremo_settings_compatibility::orvo {

namespace {

namespace sim = SystemIntegrityMonitor;

// The file name and positions below are what a failing product list build or reserve reports, one
// position per list.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/system_integrity_monitor_settings_converter";
constexpr int32_t rules_line = 301;
constexpr int32_t file_scopes_line = 334;
constexpr int32_t file_exclusions_line = 337;
constexpr int32_t registry_scopes_line = 381;
constexpr int32_t registry_exclusions_line = 389;

constexpr EnumTable severity_table = {values_below<3>, "enum app_ctrl::integrity_monitor::rule_severity::Enum",
                                      "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::EventSeverity"};
constexpr EnumTable object_type_table = {
    values_below<2>, "enum app_ctrl::integrity_monitor::object_type::Enum",
    "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::RegistryMonitoringObjectType"};
// The object type whose scope names values.
constexpr uint32_t value_object_type = 1;

// Each change type and its bit in a modification mask.
template <typename Types>
struct ChangeBit {
  // Pointer to the flag in the compatibility change-type structure that this row reads or writes.
  qor::bool_t Types::*member;
  uint32_t bit;
};

// The 21 file change flags. Bits such as 0x2 or 0x20 have no row, so they are ignored on read and
// never set on write.
constexpr ChangeBit<sim::FileModificationType> file_change_bits[] = {
    {&sim::FileModificationType::Created, 0x1},
    {&sim::FileModificationType::DataExtend, 0x400},
    {&sim::FileModificationType::DataOverwrite, 0x800},
    {&sim::FileModificationType::DataTruncation, 0x1000},
    {&sim::FileModificationType::Deleted, 0x4},
    {&sim::FileModificationType::HardLinkChange, 0x8000},
    {&sim::FileModificationType::Renamed, 0x200000},
    {&sim::FileModificationType::ReparsePointChange, 0x400000},
    {&sim::FileModificationType::StreamChange, 0x800000},
    {&sim::FileModificationType::TransatedChange, 0x1000000},
    {&sim::FileModificationType::SecurityChanged, 0x8},
    {&sim::FileModificationType::BasicInfoChange, 0x10},
    {&sim::FileModificationType::CompressionChange, 0x200},
    {&sim::FileModificationType::EaChange, 0x2000},
    {&sim::FileModificationType::EncryptionChange, 0x4000},
    {&sim::FileModificationType::IndexableChange, 0x2000000},
    {&sim::FileModificationType::IntegrityChange, 0x10000},
    {&sim::FileModificationType::NamedDataExtend, 0x20000},
    {&sim::FileModificationType::NamedDataOverwrite, 0x40000},
    {&sim::FileModificationType::NamedDataTruncation, 0x80000},
    {&sim::FileModificationType::IdChange, 0x100000},
};

// The 9 registry change flags. 0x10 and the bits from 0x200 to 0x100000 have no row, so a mask
// holding them reads the same as one without them.
constexpr ChangeBit<sim::RegistryModificationType> registry_change_bits[] = {
    {&sim::RegistryModificationType::KeyOrValueCreated, 0x1},
    {&sim::RegistryModificationType::ValueChanged, 0x2},
    {&sim::RegistryModificationType::KeyOrValueDeleted, 0x4},
    {&sim::RegistryModificationType::KeySecurityChanged, 0x8},
    {&sim::RegistryModificationType::KeyMounted, 0x20},
    {&sim::RegistryModificationType::KeyUnmounted, 0x40},
    {&sim::RegistryModificationType::KeyReplaced, 0x80},
    {&sim::RegistryModificationType::KeyRestored, 0x100},
    {&sim::RegistryModificationType::KeyRenamed, 0x200000},
};

template <typename Types>
void ReadChangeTypes(uint32_t mask, std::span<const ChangeBit<Types>> bits, Types& out) {
  // Assigns every flag in the table, true or false, so no earlier value in `out` survives. For
  // example, mask 0x805 sets Created, Deleted and DataOverwrite and clears the other 18.
  for (const ChangeBit<Types>& row : bits) out.*row.member = (mask & row.bit) != 0;
}

// Bits outside the table end up cleared.
template <typename Types>
uint32_t WriteChangeTypes(const Types& types, std::span<const ChangeBit<Types>> bits) {
  uint32_t mask = 0;
  for (const ChangeBit<Types>& row : bits)
    if (types.*row.member) mask |= row.bit;
  return mask;
}

qor::string16_t Text(const cStringObj& text) { return text.ToString16(); }

// Identifiers first, then accounts, each account with the null identifier S-1-0-0.
void ReadPrincipals(const cVector<cStringObj>& sids, const cVector<cStringObj>& accounts,
                    qor::types::vector_t<sim::SimPrincipal>& out) {
  // nullSid stays empty when there are no accounts, so the identifier text is parsed only when an
  // account needs it.
  qor::blob_t nullSid;
  if (!accounts.empty()) nullSid = SidFromString(cStringObj(u"S-1-0-0"));
  ReadPrincipalLists(sids, accounts, nullSid, out);
}

// A principal with a login keeps only the login; one with neither is dropped.
void WritePrincipals(const qor::types::vector_t<sim::SimPrincipal>& principals, cVector<cStringObj>& sids,
                     cVector<cStringObj>& accounts) {
  WritePrincipalLists(principals, sids, accounts, EmptyPrincipal::Dropped);
}

}  // namespace

// Reads m_scopes[0] unchecked. ReadMonitoringBlock calls this only for rules whose file scope list
// is non-empty, which keeps the index in range.
void ConvertFileMonitorRuleToCompat(const cStructD2C17777& rule, sim::FileMonitorRule& out) {
  const cStruct8E59E8B2& part = rule.m_filePart;
  out.enabled = rule.m_enabled != 0;
  out.id = Text(rule.m_id);
  out.denyOperations = rule.m_denyOperations != 0;
  out.scope.path = Text(part.m_scopes[0].m_path);
  ReadProductList(out.excludes, part.m_exclusions,
                  [](const cStruct4094E312& from, sim::FileMonitoringObject& to) { to.path = Text(from.m_path); });
  ReadPrincipals(part.m_sids, part.m_accounts, out.trustedPrincipals);
  out.hashMode = ConvertEnum(sim_hash_mode_table, ConversionDirection::ProductToCompatibility, part.m_hashMode);
  ReadChangeTypes<sim::FileModificationType>(part.m_modificationMask, file_change_bits, out.objectModificationType);
}

// Fills only the file part and the shared fields. m_registryPart is not touched here.
void ConvertFileMonitorRuleFromCompat(const sim::FileMonitorRule& rule, cStructD2C17777& out) {
  cStruct8E59E8B2& part = out.m_filePart;
  out.m_enabled = rule.enabled ? 1 : 0;
  detail::StoreText(rule.id, out.m_id);
  // m_word36 has no compatibility counterpart and is always written as 0.
  out.m_word36 = 0;
  out.m_denyOperations = rule.denyOperations ? 1 : 0;
  // Wrapping the single scope in a one-element vector makes BuildProductList write exactly one
  // scope record, the first record that the read direction takes.
  const qor::types::vector_t<sim::FileMonitoringObject> scope{rule.scope};
  const auto writePath = [](const sim::FileMonitoringObject& from, cStruct4094E312& to) {
    detail::StoreText(from.path, to.m_path);
  };
  BuildProductList(part.m_scopes, scope, writePath, {source_file, file_scopes_line});
  BuildProductList(part.m_exclusions, rule.excludes, writePath, {source_file, file_exclusions_line});
  WritePrincipals(rule.trustedPrincipals, part.m_sids, part.m_accounts);
  part.m_hashMode = ConvertEnum(sim_hash_mode_table, ConversionDirection::CompatibilityToProduct, rule.hashMode);
  part.m_modificationMask =
      WriteChangeTypes<sim::FileModificationType>(rule.objectModificationType, file_change_bits);
}

// Reads m_scopes[0] unchecked. ReadMonitoringBlock calls this only when the registry scope list is
// non-empty.
void ConvertRegistryMonitorRuleToCompat(const cStructD2C17777& rule, sim::RegistryMonitorRule& out) {
  const cStruct2FD263B2& part = rule.m_registryPart;
  out.enabled = rule.m_enabled != 0;
  out.id = Text(rule.m_id);
  const cStruct40356899& first = part.m_scopes[0];
  out.scope.objectType = ConvertEnum(object_type_table, ConversionDirection::ProductToCompatibility, first.m_objectType);
  out.scope.path = Text(first.m_path);
  out.scope.recursive = first.m_recursive != 0;
  // Path, recursion and object type come from the first record only. For a scope of values, every
  // scope record adds its value name in order, so records naming A, B and C give valueNames {A, B,
  // C}.
  if (first.m_objectType == value_object_type) {
    ReadProductList(out.scope.valueNames, part.m_scopes,
                    [](const cStruct40356899& from, qor::string16_t& to) { to = Text(from.m_valueName); });
  }
  ReadProductList(out.excludes, part.m_exclusions,
                  [](const cStruct40356899& from, sim::RegistryMonitoringExclusion& to) {
                    to.path = Text(from.m_path);
                    to.recursive = from.m_recursive != 0;
                    // An exclusion's value name is read only when that exclusion itself has object
                    // type 1. Otherwise valueName keeps its default.
                    if (from.m_objectType == value_object_type) to.valueName = Text(from.m_valueName);
                  });
  ReadPrincipals(part.m_sids, part.m_accounts, out.trustedPrincipals);
  ReadChangeTypes<sim::RegistryModificationType>(part.m_modificationMask, registry_change_bits,
                                                 out.objectModificationType);
}

// The deny flag is taken from the caller, not from the rule. The policy converter passes true and
// the on-demand converter passes false.
void ConvertRegistryMonitorRuleFromCompat(const sim::RegistryMonitorRule& rule, bool denyOperations,
                                          cStructD2C17777& out) {
  cStruct2FD263B2& part = out.m_registryPart;
  out.m_enabled = rule.enabled ? 1 : 0;
  detail::StoreText(rule.id, out.m_id);
  out.m_word36 = 0;
  out.m_denyOperations = denyOperations ? 1 : 0;
  const sim::RegistryMonitoringObject& scope = rule.scope;
  const uint32_t objectType =
      ConvertEnum(object_type_table, ConversionDirection::CompatibilityToProduct, scope.objectType);
  const bool namesValues = scope.objectType == value_object_type;
  // One record per value name for a scope of values, else the scope once without a name.
  const qor::types::vector_t<qor::string16_t> noName{qor::string16_t()};
  // valueNames {A, B} give two records that share path, recursion and type. An empty list gives no
  // scope record, and with no file scopes either, ReadMonitoringBlock then passes the rule over.
  BuildProductList(part.m_scopes, namesValues ? scope.valueNames : noName,
                   [&](const qor::string16_t& valueName, cStruct40356899& to) {
                     detail::StoreText(scope.path, to.m_path);
                     detail::StoreText(valueName, to.m_valueName);
                     to.m_recursive = scope.recursive ? 1 : 0;
                     to.m_objectType = objectType;
                   },
                   {source_file, registry_scopes_line});
  BuildProductList(part.m_exclusions, rule.excludes,
                   [&](const sim::RegistryMonitoringExclusion& from, cStruct40356899& to) {
                     detail::StoreText(from.path, to.m_path);
                     // Exclusion value names are written only for a scope of values. Every
                     // exclusion takes the scope's object type, not a type of its own.
                     if (namesValues) detail::StoreText(from.valueName, to.m_valueName);
                     to.m_recursive = from.recursive ? 1 : 0;
                     to.m_objectType = objectType;
                   },
                   {source_file, registry_exclusions_line});
  WritePrincipals(rule.trustedPrincipals, part.m_sids, part.m_accounts);
  part.m_modificationMask =
      WriteChangeTypes<sim::RegistryModificationType>(rule.objectModificationType, registry_change_bits);
}

void ReadMonitoringBlock(cStructD08AF81A& block, sim::FileMonitoringSettings& files,
                         sim::RegistryMonitoringSettings& registry) {
  tq_qor::StructContext<cStructD08AF81A> structure(block);
  ReadPolicyValue(files.enabled, structure.Field(block.m_fileMonitoringEnabled));
  ReadPolicyValue(registry.enabled, structure.Field(block.m_registryMonitoringEnabled));
  // Appends to the existing compatibility lists in product order without clearing them, so the
  // callers pass fresh settings. A rule with both parts filled counts only as a file rule.
  for (const cStructD2C17777& rule : block.m_rules) {
    if (!rule.m_filePart.m_scopes.empty()) {
      ConvertFileMonitorRuleToCompat(rule, files.rules.QXPOLV_Val.emplace_back());
    } else if (!rule.m_registryPart.m_scopes.empty()) {
      ConvertRegistryMonitorRuleToCompat(rule, registry.rules.QXPOLV_Val.emplace_back());
    }
  }
}

void WriteMonitoringBlock(const sim::FileMonitoringSettings& files, const sim::RegistryMonitoringSettings& registry,
                          cStructD08AF81A& block, bool registryDenyOperations) {
  tq_qor::StructContext<cStructD08AF81A> structure(block);
  // The two switches are written before any rule converts. If a rule later throws, the block holds
  // the new switches with its old rule list.
  WritePolicyValue(structure.Field(block.m_fileMonitoringEnabled), files.enabled);
  WritePolicyValue(structure.Field(block.m_registryMonitoringEnabled), registry.enabled);
  const auto& fileRules = files.rules.QXPOLV_Val;
  const auto& registryRules = registry.rules.QXPOLV_Val;
  // Rules are collected in a separate list and moved into the block at the end, so a throw while
  // converting leaves m_rules unchanged.
  cVector<cStructD2C17777> rules;
  // Room for every rule is reserved up front. A failed reserve is reported through CheckListResult
  // with the rules position.
  detail::CheckListResult(rules.reserve(static_cast<uint32_t>(fileRules.size() + registryRules.size())),
                          {source_file, rules_line});
  const auto append = [&rules]() -> cStructD2C17777& {
    cStructD2C17777* rule = rules.append();
    // A null from append means the list could not grow, which is reported as an allocation
    // failure.
    if (rule == nullptr) throw std::bad_alloc();
    return *rule;
  };
  for (const sim::FileMonitorRule& rule : fileRules) ConvertFileMonitorRuleFromCompat(rule, append());
  for (const sim::RegistryMonitorRule& rule : registryRules)
    ConvertRegistryMonitorRuleFromCompat(rule, registryDenyOperations, append());
  block.m_rules = std::move(rules);
}

void ReadDeviceMonitoring(cStruct36323056& devices, sim::DeviceMonitoringSettings& settings) {
  tq_qor::StructContext<cStruct36323056> structure(devices);
  ReadPolicyValue(settings.enabled, structure.Field(devices.m_enabled));
  // Severity goes through severity_table in both directions, so reading and writing use the same
  // value pairs.
  ReadPolicyEnum(settings.severity, structure.Field(devices.m_severity), severity_table);
}

void WriteDeviceMonitoring(cStruct36323056& devices, const sim::DeviceMonitoringSettings& settings) {
  tq_qor::StructContext<cStruct36323056> structure(devices);
  WritePolicyValue(structure.Field(devices.m_enabled), settings.enabled);
  WritePolicyEnum(structure.Field(devices.m_severity), settings.severity, severity_table);
}

}  // namespace dremo_settings_compatibility::orvo
