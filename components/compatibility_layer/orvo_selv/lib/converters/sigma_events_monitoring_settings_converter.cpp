/*
 * Moves the Sigma rule collections of one profile between the compatibility
 * SigmaEventsMonitoring::Settings and the product's product::sigma::Settings, together with the
 * profile's enable switch. GetSettings and ApplySettings fetch the product settings with
 * CheckedSettings and hand the collection list to ReadProductList or BuildProductList. Those call
 * ReadCollection or WriteCollection for each collection, and these in turn convert each rule with
 * ReadRule or WriteRule. Enumerations go through three EnumTable values, one per enum, in the
 * direction named by to_compatibility or to_product. Policy flags are kept only for the list of
 * collections as a whole, not per collection or rule.
 */
#include "converters/sigma_events_monitoring_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "components/compatibility_layer/tq_qor_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// Location handed to CheckedSettings and BuildProductList; the list location serves both the
// collection list and the rule lists inside it.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/sigma_events_monitoring_settings_converter";
constexpr int32_t read_settings_line = 120;
constexpr int32_t write_settings_line = 147;
constexpr int32_t lists_line = 160;

using ProductSettings = product::sigma::Settings;
using ProductCollection = product::sigma::RuleCollection;
using ProductRule = product::sigma::Rule;

// The values are the same on both sides; the tables check their ranges.
constexpr EnumTable startup_table = {values_below<4>, "enum product::sigma::Rule::Startup",
                                     "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Startup"};
// Startup admits 0 to 3 and mode 0 to 2.
constexpr EnumTable mode_table = {values_below<3>, "enum product::sigma::RuleCollection::Mode",
                                  "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Mode"};
// Source admits 0xFFFFFFFF and 0 to 9, each kept as it is; for example, source 4 stays 4 in both
// directions.
constexpr EnumTable source_table = {same_values<0xFFFFFFFF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9>,
                                    "enum product::sigma::RuleCollection::Source",
                                    "enum dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Source"};

constexpr auto to_compatibility = ConversionDirection::ProductToCompatibility;
constexpr auto to_product = ConversionDirection::CompatibilityToProduct;

void ReadRule(const ProductRule& rule, SigmaEventsMonitoring::Rule& out) {
  // The product keeps numeric flags: any nonzero value reads as true, and the write side stores
  // true back as exactly 1.
  out.enable = rule.m_enable != 0;
  out.author = rule.m_author;
  out.description = rule.m_description;
  out.id = rule.m_id;
  out.sigmaData = rule.m_sigmaData;
  out.title = rule.m_title;
  out.startup = ConvertEnum(startup_table, to_compatibility, rule.m_startup);
}

void WriteRule(const SigmaEventsMonitoring::Rule& rule, ProductRule& out) {
  out.m_enable = rule.enable ? 1 : 0;
  out.m_author = rule.author;
  out.m_description = rule.description;
  out.m_id = rule.id;
  out.m_sigmaData = rule.sigmaData;
  out.m_title = rule.title;
  out.m_startup = ConvertEnum(startup_table, to_product, rule.startup);
}

void ReadCollection(const ProductCollection& collection, SigmaEventsMonitoring::RuleCollection& out) {
  out.enable = collection.m_enable != 0;
  out.source = ConvertEnum(source_table, to_compatibility, collection.m_source);
  // The name goes through ToQorString8 here and StoreText on the write side.
  tq_qor::ToQorString8(collection.m_name, out.name);
  // Rules are read before mode, so a bad mode is met only after the whole rule list has been
  // converted.
  ReadProductList(out.rules, collection.m_rules, &ReadRule);
  out.mode = ConvertEnum(mode_table, to_compatibility, collection.m_mode);
}

void WriteCollection(const SigmaEventsMonitoring::RuleCollection& collection, ProductCollection& out) {
  out.m_enable = collection.enable ? 1 : 0;
  out.m_source = ConvertEnum(source_table, to_product, collection.source);
  detail::StoreText(collection.name, out.m_name);
  // Each rule of the collection is rebuilt through WriteRule, so its startup is checked there.
  BuildProductList(out.m_rules, collection.rules, &WriteRule, {source_file, lists_line});
  out.m_mode = ConvertEnum(mode_table, to_product, collection.mode);
}

}  // namespace

SigmaEventsMonitoring::Settings SigmaEventsMonitoringSettingsConverter::GetSettings(
    SigmaEventsMonitoringSettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  cTmProfileInfo& info = access[profile.name];
  ProductSettings& product = compatibility_layer::CheckedSettings<ProductSettings>(info, {source_file, read_settings_line});

  SigmaEventsMonitoring::Settings settings;
  ReadProfileSwitch(settings.enabled, info);
  auto& collections = settings.ruleCollections;
  // The collections are read into a separate vector that shares the target's allocator, and are
  // swapped in only after ReadProductList returns, so a conversion that throws part way leaves
  // ruleCollections untouched.
  qor::types::vector_t<SigmaEventsMonitoring::RuleCollection> read(collections.QXPOLV_Val.get_allocator());
  ReadProductList(read, product.m_ruleCollections, &ReadCollection);
  collections.QXPOLV_Val.swap(read);
  tq_qor::StructContext<ProductSettings> structure(product);
  // Only the list's mandatory and locked flags are read here, since the swap already filled its
  // value.
  detail::ReadPolicyFlags(collections, structure.Field(product.m_ruleCollections));
  return settings;
}

void SigmaEventsMonitoringSettingsConverter::ApplySettings(SigmaEventsMonitoringSettingsConverter&,
                                                           const SigmaEventsMonitoring::Settings& settings,
                                                           IProfileSettingsAccess& access,
                                                           const ProfileInfo& profile) {
  cTmProfileInfo& info = access.GetProfileForWrite(profile.name);
  ProductSettings& product =
      compatibility_layer::CheckedSettings<ProductSettings>(info, {source_file, write_settings_line});

  WriteProfileSwitch(info, settings.enabled);

  const auto& collections = settings.ruleCollections;
  // The whole product list is rebuilt from the compatibility list, one WriteCollection call per
  // item.
  BuildProductList(product.m_ruleCollections, collections.QXPOLV_Val, &WriteCollection, {source_file, lists_line});
  tq_qor::StructContext<ProductSettings> structure(product);
  // The flags are set on the list field after its items, mirroring ReadPolicyFlags on the read
  // side.
  structure.Field(product.m_ruleCollections).SetPolicyFlags(collections.QXPOLV_Mnd, collections.QXPOLV_ValLck);
}

}  // namespace dremo_settings_compatibility::orvo
