/*
 * Converts the log inspector settings of a given profile: the profile-level switch, seven
 * predefined rules and a list of custom rules. ForEachRule pairs each compatibility rule with its
 * product member, and overload resolution on ReadRule and WriteRule picks the conversion that fits
 * each rule's type. ApplySettings builds the predefined and custom containers in locals and moves
 * each one into the product with TakeBuilt. The predefined rules are therefore already in place by
 * the time the custom rules are built.
 */
#include "converters/log_inspector_settings_converter.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/log_inspector_settings_converter";
constexpr int32_t read_settings_line = 156;
constexpr int32_t write_settings_line = 184;
// Source location passed to BuildProductList for both the whole custom rule list and each rule's
// event id list.
constexpr int32_t custom_rules_line = 201;

using ProductSettings = product::log_inspector::Settings;
using ProductPredefinedRules = product::log_inspector::PredefinedRules;
using ProductBruteForceRule = product::log_inspector::BruteForceRule;
using ProductPredefinedRule = product::log_inspector::PredefinedRule;
using ProductNetworkLogonRule = product::log_inspector::NetworkLogonRule;
using ProductCustomRules = product::log_inspector::CustomRules;
using ProductCustomRule = product::log_inspector::CustomRule;

// Each rule keeps the bits of its fields in its own masks.
void ReadRule(LogInspector::BruteForceRule& out, ProductBruteForceRule& rule) {
  // The context is built over the rule itself, so each field's bits are looked up in that rule's
  // masks and not in the enclosing settings.
  tq_qor::StructContext<ProductBruteForceRule> structure(rule);
  ReadPolicyValue(out.enable, structure.Field(rule.m_enable));
  ReadPolicyValue(out.countFailure, structure.Field(rule.m_countFailure));
  ReadPolicyValue(out.periodSecond, structure.Field(rule.m_periodSecond));
}
void WriteRule(ProductBruteForceRule& rule, const LogInspector::BruteForceRule& in) {
  tq_qor::StructContext<ProductBruteForceRule> structure(rule);
  WritePolicyValue(structure.Field(rule.m_enable), in.enable);
  WritePolicyValue(structure.Field(rule.m_countFailure), in.countFailure);
  WritePolicyValue(structure.Field(rule.m_periodSecond), in.periodSecond);
}

// Rules of this type carry only their enable switch.
void ReadRule(LogInspector::PredefinedRule& out, ProductPredefinedRule& rule) {
  tq_qor::StructContext<ProductPredefinedRule> structure(rule);
  ReadPolicyValue(out.enable, structure.Field(rule.m_enable));
}
void WriteRule(ProductPredefinedRule& rule, const LogInspector::PredefinedRule& in) {
  tq_qor::StructContext<ProductPredefinedRule> structure(rule);
  WritePolicyValue(structure.Field(rule.m_enable), in.enable);
}

// The network logon rule adds a time window and three trusted lists, each a separate policy value
// with its own flags.
void ReadRule(LogInspector::NetworkLogonRule& out, ProductNetworkLogonRule& rule) {
  tq_qor::StructContext<ProductNetworkLogonRule> structure(rule);
  ReadPolicyValue(out.enable, structure.Field(rule.m_enable));
  ReadPolicyValue(out.startTime, structure.Field(rule.m_startTime));
  ReadPolicyValue(out.endTime, structure.Field(rule.m_endTime));
  ReadPolicyValue(out.trustedUsers, structure.Field(rule.m_trustedUsers));
  ReadPolicyValue(out.loginsOfTrustedUsers, structure.Field(rule.m_loginsOfTrustedUsers));
  ReadPolicyValue(out.trustedIps, structure.Field(rule.m_trustedIps));
}
void WriteRule(ProductNetworkLogonRule& rule, const LogInspector::NetworkLogonRule& in) {
  tq_qor::StructContext<ProductNetworkLogonRule> structure(rule);
  WritePolicyValue(structure.Field(rule.m_enable), in.enable);
  WritePolicyValue(structure.Field(rule.m_startTime), in.startTime);
  WritePolicyValue(structure.Field(rule.m_endTime), in.endTime);
  WritePolicyValue(structure.Field(rule.m_trustedUsers), in.trustedUsers);
  WritePolicyValue(structure.Field(rule.m_loginsOfTrustedUsers), in.loginsOfTrustedUsers);
  WritePolicyValue(structure.Field(rule.m_trustedIps), in.trustedIps);
}

// The rules of the product and the compatibility side, in the same order.
template <typename Rules, typename Visit>
void ForEachRule(Rules& rules, ProductPredefinedRules& product, Visit&& visit) {
  // Visit always receives the compatibility rule first and the product rule second. The read
  // lambda names them (out, rule) and the write lambda (rule, out), so one visitor order serves
  // both directions, and Rules may be const when writing.
  visit(rules.bruteForce, product.m_bruteForce);
  visit(rules.windowsEventLogAbuse, product.m_windowsEventLogAbuse);
  visit(rules.newServiceInstalled, product.m_newServiceInstalled);
  visit(rules.explicitCredentialsDetected, product.m_explicitCredentialsDetected);
  visit(rules.possibleKerberosForged, product.m_possibleKerberosForged);
  visit(rules.changesPrivilegedAdmGroup, product.m_changesPrivilegedAdmGroup);
  visit(rules.networkLogonSession, product.m_networkLogonSession);
}

// Custom rules hold plain members without policy bits; any nonzero enable byte reads as true.
void ReadCustomRule(const ProductCustomRule& rule, LogInspector::CustomRule& out) {
  out.enable = rule.m_enable != 0;
  out.ruleName = rule.m_ruleName;
  out.logName = rule.m_logName;
  out.source = rule.m_source;
  // Event ids are copied one to one in list order.
  ReadProductList(out.eventIds, rule.m_eventIds, [](uint32_t id, uint32_t& target) { target = id; });
}

void WriteCustomRule(const LogInspector::CustomRule& rule, ProductCustomRule& out) {
  // The compatibility boolean is stored as exactly 0 or 1.
  out.m_enable = rule.enable ? 1 : 0;
  out.m_ruleName = rule.ruleName;
  out.m_logName = rule.logName;
  out.m_source = rule.source;
  BuildProductList(out.m_eventIds, rule.eventIds, [](uint32_t id, uint32_t& target) { target = id; },
                   {source_file, custom_rules_line});
}

// The target takes the built record's members and masks; unlike an assignment, this cannot
// stop half-way when the heap runs out.
template <typename Record>
void TakeBuilt(Record& target, Record&& built) noexcept {
  // Destroys the old record in place through its own type's destructor, then move-constructs the
  // built record into the same storage. Because the function is noexcept, a throw from either step
  // would end the program instead of leaving target destroyed.
  target.Record::~Record();  // the record's own type: it is never a base here
  std::construct_at(&target, std::move(built));
}

}  // namespace

LogInspector::Settings LogInspectorSettingsConverter::GetSettings(LogInspectorSettingsConverter&,
                                                                  IProfileSettingsAccess& access,
                                                                  const ProfileInfo& profile) {
  // Read lookup by name; the product structure is then checked for its type before use.
  cTmProfileInfo& info = access[profile.name];
  ProductSettings& product = compatibility_layer::CheckedSettings<ProductSettings>(info, {source_file, read_settings_line});

  LogInspector::Settings settings;
  // The enable switch is the profile's own switch, read from the profile info rather than from the
  // product structure.
  ReadProfileSwitch(settings.enabled, info);
  ForEachRule(settings.predefinedRules, product.m_predefinedRules, [](auto& out, auto& rule) { ReadRule(out, rule); });

  ProductCustomRules& custom = product.m_customRules;
  auto& rules = settings.customRules.rules;
  // The list is read into a fresh vector that uses the target's allocator and then swapped in, so
  // the target is replaced completely. For example, a product with zero custom rules leaves rules
  // empty.
  qor::types::vector_t<LogInspector::CustomRule> read(rules.QXPOLV_Val.get_allocator());
  ReadProductList(read, custom.m_rules, &ReadCustomRule);
  rules.QXPOLV_Val.swap(read);
  tq_qor::StructContext<ProductCustomRules> customStructure(custom);
  // The list's mandatory and locked flags come from the product's mask bits for m_rules,
  // separately from the per-rule conversion above.
  detail::ReadPolicyFlags(rules, customStructure.Field(custom.m_rules));
  return settings;
}

void LogInspectorSettingsConverter::ApplySettings(LogInspectorSettingsConverter&, const LogInspector::Settings& settings,
                                                  IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // Write lookup; CheckedSettings then confirms the settings type before anything is changed.
  cTmProfileInfo& info = access.GetProfileForWrite(profile.name);
  ProductSettings& product =
      compatibility_layer::CheckedSettings<ProductSettings>(info, {source_file, write_settings_line});

  WriteProfileSwitch(info, settings.enabled);

  // Starts from a default container, so only what WriteRule sets comes from the input, and the
  // product's old values do not carry over.
  ProductPredefinedRules predefined;
  ForEachRule(settings.predefinedRules, predefined, [](const auto& rule, auto& out) { WriteRule(out, rule); });
  // Nothing in the product's predefined rules changes until every rule has been written into the
  // local container.
  TakeBuilt(product.m_predefinedRules, std::move(predefined));

  ProductCustomRules custom;
  const auto& rules = settings.customRules.rules;
  // A failure while building the list throws here, before the product's custom rules are touched.
  BuildProductList(custom.m_rules, rules.QXPOLV_Val, &WriteCustomRule, {source_file, custom_rules_line});
  tq_qor::StructContext<ProductCustomRules> customStructure(custom);
  // The flags are set on the local container so that they move into the product together with the
  // rules.
  customStructure.Field(custom.m_rules).SetPolicyFlags(rules.QXPOLV_Mnd, rules.QXPOLV_ValLck);
  TakeBuilt(product.m_customRules, std::move(custom));
}

}  // namespace dremo_settings_compatibility::orvo
