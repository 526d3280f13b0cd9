/*
 * Converts the performance analysis settings of the fixed profile PerfAnalyzer in both directions:
 * the duration, its unit, the scope switch and the scope list of directories. Each direction first
 * checks that the profile exists and otherwise returns without touching the product. It then walks
 * the members through the policy helpers and handles the scope list last, copying its mandatory
 * and locked bits separately from its items.
 */
#include "converters/perf_analyzer_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/perf_analyzer_settings_converter";
constexpr int32_t read_settings_line = 54;
constexpr int32_t write_settings_line = 79;
constexpr int32_t scope_line = 98;

constexpr const char* profile_name = "PerfAnalyzer";

// Duration units 0 and 1, used by both directions.
constexpr EnumTable duration_unit_table = {values_below<2>, "enum product::perf_analyzer::DurationUnit",
                                           "enum dremo_settings_compatibility::orvo::PerfAnalyzer::DurationUnit"};

void ReadScopeItem(const cPerfAnalyzerScopeItem& from, PerfAnalyzer::ScopeItem& to) {
  // Any non-zero byte reads as enabled; the write side stores exactly 1 or 0.
  to.enabled = from.m_enabled != 0;
  to.directory = from.m_directory;
}

void WriteScopeItem(const PerfAnalyzer::ScopeItem& from, cPerfAnalyzerScopeItem& to) {
  to.m_enabled = from.enabled ? 1 : 0;
  to.m_directory = from.directory;
}

}  // namespace

PerfAnalyzer::Settings PerfAnalyzerSettingsConverter::GetSettings(PerfAnalyzerSettingsConverter&,
                                                                  IProfileSettingsAccess& access) {
  // The structure's defaults are the starting values, which a missing profile answers.
  PerfAnalyzer::Settings settings;
  const qor::string8_t profile(profile_name);
  if (!access.IsProfileExist(profile)) return settings;

  cPerfAnalyzerSettings& product =
      compatibility_layer::GetSettings<cPerfAnalyzerSettings>(access, profile, {source_file, read_settings_line});
  tq_qor::StructContext<cPerfAnalyzerSettings> structure(product);
  ReadPolicyValue(settings.durationHours, structure.Field(product.m_duration));
  ReadPolicyEnum(settings.durationUnit, structure.Field(product.m_durationUnit), duration_unit_table);
  ReadPolicyValue(settings.limitScope, structure.Field(product.m_limitToScope));
  const auto scope = structure.Field(product.m_scope);
  // The items are read first and the field's mandatory and locked bits are copied after them,
  // matching what ApplySettings writes.
  ReadProductList(settings.scope.QXPOLV_Val, scope.value(), &ReadScopeItem);
  settings.scope.QXPOLV_Mnd = scope.mandatory();
  settings.scope.QXPOLV_ValLck = scope.locked();
  return settings;
}

void PerfAnalyzerSettingsConverter::ApplySettings(PerfAnalyzerSettingsConverter&, const PerfAnalyzer::Settings& settings,
                                                  IProfileSettingsAccess& access) {
  const qor::string8_t profile(profile_name);
  // With no such profile, nothing is written and no failure is reported.
  if (!access.IsProfileExist(profile)) return;

  cPerfAnalyzerSettings& product = compatibility_layer::GetSettingsForWrite<cPerfAnalyzerSettings>(
      access, profile, {source_file, write_settings_line});
  tq_qor::StructContext<cPerfAnalyzerSettings> structure(product);
  WritePolicyValue(structure.Field(product.m_duration), settings.durationHours);
  WritePolicyEnum(structure.Field(product.m_durationUnit), settings.durationUnit, duration_unit_table);
  WritePolicyValue(structure.Field(product.m_limitToScope), settings.limitScope);
  const auto scope = structure.Field(product.m_scope);
  // The scope list is built last and its flags set after it, so a failing build leaves the scope's
  // bits untouched while the members before it are already written.
  BuildProductList(scope.value(), settings.scope.QXPOLV_Val, &WriteScopeItem, {source_file, scope_line});
  SetPolicyFlags(scope, settings.scope.QXPOLV_Mnd, settings.scope.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
