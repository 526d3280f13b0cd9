/*
 * Copies the data wipe task's settings between the cWipeSettings record of the converter's own
 * profile and WipeData::Settings, in both directions. GetSettings fetches the record for reading
 * and ApplySettings fetches it for writing. Both then visit the same members in the same order:
 * the algorithm through its enum table, the two automatic wipe values, and the three scope lists
 * through a nested structure context. Each list carries its mandatory and locked flags along with
 * its elements, which the helpers convert one by one.
 */
#include "converters/wipe_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_frame.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The file name and the line constants below form the location that the settings fetches and the
// list builds are given.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/wipe_settings_converter";
constexpr int32_t read_settings_line = 39;
constexpr int32_t write_settings_line = 82;
constexpr int32_t masks_line = 95;
constexpr int32_t paths_line = 101;
constexpr int32_t well_knowns_line = 107;

// Both tables map each value to itself; a value outside a table's rows fails the conversion
// instead of passing through.
constexpr EnumRow algorithm_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable algorithm_table = {algorithm_rows, "enum product::task::wipe::WipeAlgorithm",
                                       "enum dremo_settings_compatibility::orvo::WipeData::WipeAlgorithm"};
constexpr EnumRow well_known_rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
constexpr EnumTable well_known_table = {well_known_rows, "enum product::task::wipe::WellKnownObject",
                                        "enum dremo_settings_compatibility::orvo::WipeData::WellKnownObject"};


// Elements are converted by `convert` into the policy value's list, then the field's mandatory and
// locked flags are copied next to them.
template <typename List, typename Element, typename Convert>
void ReadList(PolicyValue<List>& out, const tq_qor::FieldRef<cWipeScope, cVector<Element>>& field, Convert convert) {
  ReadProductList(out.QXPOLV_Val, field.value(), convert);
  out.QXPOLV_Mnd = field.mandatory();
  out.QXPOLV_ValLck = field.locked();
}

// The inverse of ReadList: the product vector is rebuilt from the list, then the field's policy
// flags are set from the value's.
template <typename List, typename Element, typename Convert>
void WriteList(const tq_qor::FieldRef<cWipeScope, cVector<Element>>& field, const PolicyValue<List>& in, Convert convert,
               int32_t line) {
  BuildProductList(field.value(), in.QXPOLV_Val, convert, {source_file, line});
  SetPolicyFlags(field, in.QXPOLV_Mnd, in.QXPOLV_ValLck);
}

void ReadText(const cStringObj& from, qor::string16_t& to) { detail::LoadText(from, to); }
void WriteText(const qor::string16_t& from, cStringObj& to) { detail::StoreText(from, to); }

// The compatibility vector holds the enumeration's values as they are.
void ReadWellKnown(const uint32_t& from, uint32_t& to) {
  to = ConvertEnum(well_known_table, ConversionDirection::ProductToCompatibility, from);
}
void WriteWellKnown(const uint32_t& from, uint32_t& to) {
  to = ConvertEnum(well_known_table, ConversionDirection::CompatibilityToProduct, from);
}

}  // namespace

WipeData::Settings WipeSettingsConverter::GetSettings(WipeSettingsConverter&, IProfileSettingsAccess& access) {
  const ProfileInfo profile = OwnProfile<WipeSettingsConverter>();
  cWipeSettings& product =
      compatibility_layer::GetSettings<cWipeSettings>(access, profile.name, {source_file, read_settings_line});
  WipeData::Settings settings;
  // Field references come from a structure context that is typed on its record, so the nested
  // scope needs its own context further down.
  tq_qor::StructContext<cWipeSettings> structure(product);
  ReadPolicyEnum(settings.wipeAlgorithm, structure.Field(product.m_wipeAlgorithm), algorithm_table);
  ReadPolicyValue(settings.allowAutoWipe, structure.Field(product.m_allowAutoWipe));
  ReadPolicyValue(settings.autoWipeAfterNoConnection, structure.Field(product.m_autoWipeAfterNoConnection));

  cWipeScope& scope = product.m_scope;
  tq_qor::StructContext<cWipeScope> scopeStructure(scope);
  ReadList(settings.wipeScope.masks, scopeStructure.Field(scope.m_masks), &ReadText);
  ReadList(settings.wipeScope.paths, scopeStructure.Field(scope.m_paths), &ReadText);
  ReadList(settings.wipeScope.wellKnowns, scopeStructure.Field(scope.m_wellKnownObjects), &ReadWellKnown);
  return settings;
}

void WipeSettingsConverter::ApplySettings(WipeSettingsConverter&, const WipeData::Settings& settings,
                                          IProfileSettingsAccess& access) {
  const ProfileInfo profile = OwnProfile<WipeSettingsConverter>();
  cWipeSettings& product =
      compatibility_layer::GetSettingsForWrite<cWipeSettings>(access, profile.name, {source_file, write_settings_line});
  tq_qor::StructContext<cWipeSettings> structure(product);
  // The algorithm is written first, so a value its table lacks fails before any other member
  // changes. A bad well-known value fails last, after the other members and both text lists are
  // already written.
  WritePolicyEnum(structure.Field(product.m_wipeAlgorithm), settings.wipeAlgorithm, algorithm_table);
  WritePolicyValue(structure.Field(product.m_allowAutoWipe), settings.allowAutoWipe);
  WritePolicyValue(structure.Field(product.m_autoWipeAfterNoConnection), settings.autoWipeAfterNoConnection);

  cWipeScope& scope = product.m_scope;
  tq_qor::StructContext<cWipeScope> scopeStructure(scope);
  WriteList(scopeStructure.Field(scope.m_masks), settings.wipeScope.masks, &WriteText, masks_line);
  WriteList(scopeStructure.Field(scope.m_paths), settings.wipeScope.paths, &WriteText, paths_line);
  WriteList(scopeStructure.Field(scope.m_wellKnownObjects), settings.wipeScope.wellKnowns, &WriteWellKnown,
            well_knowns_line);
}

}  // namespace dremo_settings_compatibility::orvo
