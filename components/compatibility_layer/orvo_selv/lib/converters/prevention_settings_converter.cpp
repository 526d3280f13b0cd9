/*
 * Converts the prevention task's settings in both directions between the product profile
 * "PreventionTask" and the compatibility structure. GetSettings reads the profile's enable switch,
 * the work mode through its enum table, and each rule along with the rule list's policy flags.
 * ApplySettings writes the same values back, in that order, into the profile it takes for writing.
 * Both first use PreventionSettings to check that the profile's settings object is prevention task
 * settings. Rules pass one at a time through ToCompatibility or ToProduct, which map object types
 * through their own table and hashes between fixed byte arrays and blobs.
 */
#include "converters/prevention_settings_converter.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "platform/helpers/hash_helpers.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Source name and positions reported with the CheckFailedException, so a failed read and a failed
// write can be told apart.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/prevention_settings_converter";
constexpr int32_t read_settings_line = 70;
constexpr int32_t write_settings_line = 101;

constexpr char profile_name[] = "PreventionTask";

// ConvertEnum looks these rows up in the direction passed with them, so one table serves both
// reads and writes.
constexpr EnumRow work_mode_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable work_mode_table = {work_mode_rows, "enum app_ctrl::prevention::Options",
                                       "enum dremo_settings_compatibility::orvo::Prevention::WorkMode"};
constexpr EnumRow object_type_rows[] = {{7, 7}, {4, 4}, {1, 1}, {2, 2}};
constexpr EnumTable object_type_table = {object_type_rows, "enum app_ctrl::prevention::ObjectType",
                                         "enum dremo_settings_compatibility::orvo::Prevention::ObjectType"};

// The static_cast below is only sound after IsBasedOn has passed, so a missing object or one of
// another type throws first. The exception carries the caller's `line`.
cPreventionTaskSettings& PreventionSettings(cTmProfileInfo& profile, int32_t line) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr || !settings->IsBasedOn(cPreventionTaskSettings::ser_id))
    throw qor::CheckFailedException(source_file, line) << "no settings or wrong settings type";
  return static_cast<cPreventionTaskSettings&>(*settings);
}

// No hash: all bytes 0.
template <size_t N>
qor::blob_t HashOrNothing(const uint8_t (&hash)[N]) {
  // A hash with even one nonzero byte is converted whole through HashToBlob, with N fixing the
  // span's size.
  if (std::all_of(std::begin(hash), std::end(hash), [](uint8_t b) { return b == 0; })) return qor::blob_t();
  return platform::helpers::HashToBlob(std::span<const uint8_t, N>(hash));
}

// Any nonzero stored enabled value reads as true; for example, 2 reads as enabled.
void ToCompatibility(const PreventionTaskRule& rule, Prevention::PreventionRule& out) {
  out.ruleName = rule.m_ruleName;
  out.objectType = ConvertEnum(object_type_table, ConversionDirection::ProductToCompatibility, rule.m_objectType);
  out.md5 = HashOrNothing(rule.m_md5);
  out.sha256 = HashOrNothing(rule.m_sha256);
  out.pathMask = rule.m_pathMask;
  out.enabled = rule.m_enabled != 0;
}

// Enabled is stored as exactly 1 or 0. Name and object type are set before the hash conversions,
// so a hash that fails to convert throws after those two fields are written.
void ToProduct(const Prevention::PreventionRule& rule, PreventionTaskRule& out) {
  out.m_ruleName = rule.ruleName;
  out.m_objectType = ConvertEnum(object_type_table, ConversionDirection::CompatibilityToProduct, rule.objectType);
  const platform::helpers::Md5Hash md5 = platform::helpers::BlobToMd5Hash(rule.md5);
  std::copy(md5.begin(), md5.end(), out.m_md5);
  const platform::helpers::Sha256Hash sha256 = platform::helpers::BlobToSha256Hash(rule.sha256);
  std::copy(sha256.begin(), sha256.end(), out.m_sha256);
  out.m_pathMask = rule.pathMask;
  out.m_enabled = rule.enabled ? 1 : 0;
}

}  // namespace

// Finds the profile through the access's indexer, while ApplySettings asks GetProfileForWrite for
// it.
Prevention::Settings PreventionSettingsConverter::GetSettings(PreventionSettingsConverter&,
                                                              IProfileSettingsAccess& access) {
  cTmProfileInfo& info = access[qor::string8_t(profile_name)];
  cPreventionTaskSettings& task = PreventionSettings(info, read_settings_line);

  Prevention::Settings settings;
  ReadProfileSwitch(settings.enabled, info);

  // The struct context hands out per-field contexts, from which the policy flags of the work mode
  // and of the rule list are read.
  tq_qor::StructContext<cPreventionTaskSettings> structure(task);
  ReadPolicyEnum(settings.workMode, structure.Field(task.m_workMode), work_mode_table);
  const auto rules = structure.Field(task.m_rules);
  // Rules are converted into a vector that shares the result's allocator and then swapped in. The
  // list's policy flags are read afterwards from the field context taken above.
  qor::types::vector_t<Prevention::PreventionRule> converted(settings.rules.QXPOLV_Val.get_allocator(),
                                                             task.m_rules.size());
  for (const PreventionTaskRule& rule : task.m_rules) ToCompatibility(rule, converted.emplace_back());
  settings.rules.QXPOLV_Val.swap(converted);
  detail::ReadPolicyFlags(settings.rules, rules);
  return settings;
}

// Writes the switch first, then the work mode, then the rule list, then the list's mandatory and
// lock flags.
void PreventionSettingsConverter::ApplySettings(PreventionSettingsConverter&, const Prevention::Settings& settings,
                                                IProfileSettingsAccess& access) {
  cTmProfileInfo& info = access.GetProfileForWrite(qor::string8_t(profile_name));
  cPreventionTaskSettings& task = PreventionSettings(info, write_settings_line);

  WriteProfileSwitch(info, settings.enabled);

  tq_qor::StructContext<cPreventionTaskSettings> structure(task);
  WritePolicyEnum(structure.Field(task.m_workMode), settings.workMode, work_mode_table);
  BuildProductList(task.m_rules, settings.rules.QXPOLV_Val, ToProduct);
  structure.Field(task.m_rules).SetPolicyFlags(settings.rules.QXPOLV_Mnd, settings.rules.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
