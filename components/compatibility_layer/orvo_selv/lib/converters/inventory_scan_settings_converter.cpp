/*
 * Converts the inventory scan task's settings between the compatibility structure and the product
 * structure held in one profile. GetSettings reads the profile named by the ProfileInfo, and
 * ApplySettings fetches the named profile for write. Both wrap the product structure in a
 * StructContext, whose Field handles carry each member's policy flags; the embedded rule part gets
 * a context of its own. Lists are converted element by element through the Read/Write helpers, and
 * enums pass through the tables below in the direction given. The scan flags list must be handled
 * after the scan objects list, because it is matched to that list by position.
 */
#include "converters/inventory_scan_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/principal_lists.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The file name and the numbers that follow are the location handed to CheckedSettings, to
// BuildProductList and to the exceptions thrown in this file.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/inventory_scan_settings_converter";
constexpr int32_t scan_flags_count_line = 70;
constexpr int32_t null_sid_line = 92;
constexpr int32_t read_settings_line = 185;
constexpr int32_t write_settings_line = 243;
// A scan flags list that the product heap cannot resize.
constexpr int32_t scan_flags_resize_line = 262;

// The identifier that principals known by their login read back with.
constexpr char16_t null_sid[] = u"S-1-0-0";

// Every enum table here carries, as text beside its rows, the name of the product value type and
// the name of the compatibility enum.
constexpr const char* product_type = "unsigned int";
// The rows are not an identity: 12 pairs with 2, 2 pairs with 4, and 9 and 10 pair crosswise with
// 7 and 6. One table therefore converts both ways, by the direction ConvertEnum is given. A value
// found in no row has no counterpart.
constexpr EnumRow scan_object_type_rows[] = {{0, 0}, {1, 1}, {12, 2}, {3, 3}, {2, 4}, {8, 5}, {9, 7}, {10, 6}};
constexpr EnumTable scan_object_types{scan_object_type_rows, product_type,
                                      "enum dremo_settings_compatibility::orvo::InventoryScan::ScanObjectType"};
// The criterion table and the merge-strategy table share the row set values_below<3> and differ
// only in the enum name they carry.
constexpr EnumTable criteria{values_below<3>, product_type,
                             "enum dremo_settings_compatibility::orvo::InventoryScan::Criterion"};
constexpr EnumTable merge_strategies{values_below<3>, product_type,
                                     "enum dremo_settings_compatibility::orvo::InventoryScan::RulesMergeStrategy"};

using ProductSettings = cStructA4659C2A;
using RulesPart = cStructFFA120F6;
using ScanFlagsRecord = cStruct526E23EB;
using ExclusionRecord = cStructF0700;
using ScanObjects = qor::types::vector_t<InventoryScan::ScanObjectWithFlags>;

// The scan flags stay at their starting values; they come from the parallel list.
void ReadObject(const cScanObject& source, InventoryScan::ScanObjectWithFlags& object) {
  // Any nonzero product value reads as true, and WriteObject stores true as 1, so a stored 2 reads
  // as true and is written back as 1.
  object.enabled = source.m_enabled != 0;
  object.type = ConvertEnum(scan_object_types, ConversionDirection::ProductToCompatibility, source.m_objectType);
  detail::LoadText(source.m_path, object.path);
  object.recursive = source.m_recursive != 0;
  object.predefined = source.m_typeFlag != 0;
}

void WriteObject(const InventoryScan::ScanObjectWithFlags& object, cScanObject& target) {
  target.m_enabled = object.enabled ? 1 : 0;
  target.m_objectType = ConvertEnum(scan_object_types, ConversionDirection::CompatibilityToProduct, object.type);
  detail::StoreText(object.path, target.m_path);
  target.m_recursive = object.recursive ? 1 : 0;
  target.m_typeFlag = object.predefined ? 1 : 0;
}

// Matches flag records to objects by position, so the objects must already be read. With 3 objects
// and 2 records, the count check throws before any flag is set. With equal counts, the record
// pointer advances once per object and never passes the end of the list.
void ReadScanFlags(const cVector<ScanFlagsRecord>& records, ScanObjects& objects) {
  if (records.count() != objects.size()) throw qor::CheckFailedException(source_file, scan_flags_count_line);
  const ScanFlagsRecord* record = records.begin();
  for (InventoryScan::ScanObjectWithFlags& object : objects) {
    InventoryScan::ScanFlags& flags = object.scanFlags;
    flags.scanExe = record->m_scanExecutables != 0;
    flags.scanDll = record->m_scanLibraries != 0;
    flags.scanScripts = record->m_scanScripts != 0;
    flags.scanMsi = record->m_scanInstallers != 0;
    ++record;
  }
}

// Records kept from before are overwritten, new ones start with the record's defaults.
void WriteScanFlags(const ScanObjects& objects, cVector<ScanFlagsRecord>& records) {
  // The list is sized to the object count first, so the pointer walk below stays in range and the
  // read-side count check holds when the result is read back. The size is narrowed to uint32_t for
  // the product list.
  const qor::result_t resized = records.resize(static_cast<uint32_t>(objects.size()));
  if (qor::failed(resized)) throw qor::CheckResultFailedException(source_file, scan_flags_resize_line, resized);
  ScanFlagsRecord* record = records.begin();
  for (const InventoryScan::ScanObjectWithFlags& object : objects) {
    const InventoryScan::ScanFlags& flags = object.scanFlags;
    record->m_scanExecutables = flags.scanExe ? 1 : 0;
    record->m_scanLibraries = flags.scanDll ? 1 : 0;
    record->m_scanScripts = flags.scanScripts ? 1 : 0;
    record->m_scanInstallers = flags.scanMsi ? 1 : 0;
    ++record;
  }
}

void ReadExclusion(const ExclusionRecord& source, InventoryScan::Exclusion& exclusion) {
  exclusion.isRecursive = source.m_recursive != 0;
  detail::LoadText(source.m_path, exclusion.path);
}

void WriteExclusion(const InventoryScan::Exclusion& exclusion, ExclusionRecord& target) {
  target.m_recursive = exclusion.isRecursive ? 1 : 0;
  detail::StoreText(exclusion.path, target.m_path);
}

// Converts the text identifier on each call; a failed conversion throws CheckResultFailedException
// with this file's location.
qor::blob_t NullSid() {
  qor::blob_t sid;
  const qor::result_t converted = ConvertStringSidToBlob(qor::string16_t(null_sid), sid);
  if (qor::failed(converted)) throw qor::CheckResultFailedException(source_file, null_sid_line, converted);
  return sid;
}

// The principals carry the flags of the main criterion.
void ReadRules(RulesPart& part, InventoryScan::RulesGeneration& rules) {
  // A separate context over the embedded part, so its Field handles use the part's own policy
  // masks rather than those of the outer structure.
  tq_qor::StructContext<RulesPart> structure(part);
  InventoryScan::RulesSettings& settings = rules.rulesSettings;
  ReadPolicyValue(rules.createAllowingRulesFromRunningProcesses, structure.Field(part.m_createRulesFromRunningProcesses));
  ReadPolicyValue(rules.rulesPrefix, structure.Field(part.m_rulesPrefix));
  // Kept in a local because its policy flags are applied to the principals at the end.
  const auto mainCriterion = structure.Field(part.m_mainCriterion);
  ReadPolicyEnum(settings.mainCriterion, mainCriterion, criteria);
  ReadPolicyEnum(settings.reserveCriterion, structure.Field(part.m_reserveCriterion), criteria);
  ReadPolicyValue(settings.useCertificateThumbprint, structure.Field(part.m_useCertificateThumbprint));
  ReadPolicyValue(settings.forceAddFilePath, structure.Field(part.m_forceAddFilePath));
  ReadPolicyValue(rules.addAllowingRulesToEacSettings, structure.Field(part.m_addRulesToApplicationControl));
  ReadPolicyValue(rules.writeRulesToFile, structure.Field(part.m_writeRulesToFile));
  ReadPolicyValue(rules.addProtectedDeviceDetailsToFilename, structure.Field(part.m_addDeviceDetailsToFileName));
  ReadPolicyValue(rules.filename, structure.Field(part.m_fileName));
  ReadPolicyEnum(rules.mergeStrategy, structure.Field(part.m_mergeStrategy), merge_strategies);
  // NullSid runs only when login principals exist, so a part without logins never converts the
  // identifier and cannot fail on it; in that case an empty blob is passed.
  const qor::blob_t loginSid = part.m_principalLogins.empty() ? qor::blob_t() : NullSid();
  ReadPrincipalLists(part.m_principalSids, part.m_principalLogins, loginSid, settings.principals.QXPOLV_Val);
  detail::ReadPolicyFlags(settings.principals, mainCriterion);
}

// The principals' own flags are not kept.
void WriteRules(const InventoryScan::RulesGeneration& rules, RulesPart& part) {
  // Members are written in the same order ReadRules reads them. The principal lists come last,
  // after every policy value is already written.
  tq_qor::StructContext<RulesPart> structure(part);
  const InventoryScan::RulesSettings& settings = rules.rulesSettings;
  WritePolicyValue(structure.Field(part.m_createRulesFromRunningProcesses), rules.createAllowingRulesFromRunningProcesses);
  WritePolicyValue(structure.Field(part.m_rulesPrefix), rules.rulesPrefix);
  WritePolicyEnum(structure.Field(part.m_mainCriterion), settings.mainCriterion, criteria);
  WritePolicyEnum(structure.Field(part.m_reserveCriterion), settings.reserveCriterion, criteria);
  WritePolicyValue(structure.Field(part.m_useCertificateThumbprint), settings.useCertificateThumbprint);
  WritePolicyValue(structure.Field(part.m_forceAddFilePath), settings.forceAddFilePath);
  WritePolicyValue(structure.Field(part.m_addRulesToApplicationControl), rules.addAllowingRulesToEacSettings);
  WritePolicyValue(structure.Field(part.m_writeRulesToFile), rules.writeRulesToFile);
  WritePolicyValue(structure.Field(part.m_addDeviceDetailsToFileName), rules.addProtectedDeviceDetailsToFilename);
  WritePolicyValue(structure.Field(part.m_fileName), rules.filename);
  WritePolicyEnum(structure.Field(part.m_mergeStrategy), rules.mergeStrategy, merge_strategies);
  WritePrincipalLists(settings.principals.QXPOLV_Val, part.m_principalSids, part.m_principalLogins,
                      EmptyPrincipal::Refused);
}

}  // namespace

// CheckedSettings throws when the profile named by profile.name holds no inventory structure,
// before any member is read.
InventoryScan::Settings InventoryScanSettingsConverter::GetSettings(InventoryScanSettingsConverter&,
                                                                    IProfileSettingsAccess& access,
                                                                    const ProfileInfo& profile) {
  auto& product =
      compatibility_layer::CheckedSettings<ProductSettings>(access[profile.name], {source_file, read_settings_line});
  tq_qor::StructContext<ProductSettings> structure(product);
  InventoryScan::Settings settings;

  // Each list is built in a local vector with the destination's allocator and then swapped in, so
  // the swap exchanges storage without copying elements. The list's policy flags are read
  // separately, from the list's field.
  ScanObjects objects(settings.scanObjectsWithFlags.QXPOLV_Val.get_allocator());
  ReadProductList(objects, product.m_scanObjects, ReadObject);
  settings.scanObjectsWithFlags.QXPOLV_Val.swap(objects);
  detail::ReadPolicyFlags(settings.scanObjectsWithFlags, structure.Field(product.m_scanObjects));
  ReadPolicyValue(settings.scanUnchanged, structure.Field(product.m_scanUnchanged));
  ReadLimitPair(settings.useTimeLimit, settings.timeLimit, structure, product.m_timeLimitOn, product.m_timeLimit);
  ReadPolicyValue(settings.scanArchived, structure.Field(product.m_scanArchives));
  ReadPolicyValue(settings.scanSfx, structure.Field(product.m_scanSfx));
  ReadLimitPair(settings.useSizeLimit, settings.sizeLimit, structure, product.m_sizeLimitOn, product.m_sizeLimit);
  ReadPolicyValue(settings.useIndividualScanFlags, structure.Field(product.m_useIndividualScanFlags));
  // Must follow the swap above: it fills flags into the objects already in the settings and checks
  // their count against the flag records.
  ReadScanFlags(product.m_scanFlags, settings.scanObjectsWithFlags.QXPOLV_Val);
  ReadPolicyValue(settings.useExclusions, structure.Field(product.m_useExclusions));

  // Exclusions use the same build-locally-then-swap pattern as the scan objects.
  qor::types::vector_t<InventoryScan::Exclusion> exclusions(settings.exclusions.QXPOLV_Val.get_allocator());
  ReadProductList(exclusions, product.m_exclusions, ReadExclusion);
  settings.exclusions.QXPOLV_Val.swap(exclusions);
  detail::ReadPolicyFlags(settings.exclusions, structure.Field(product.m_exclusions));

  ReadRules(product.m_rules, settings.rulesGeneration);
  return settings;
}

void InventoryScanSettingsConverter::ApplySettings(InventoryScanSettingsConverter&,
                                                   const InventoryScan::Settings& settings,
                                                   IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  // The profile is fetched for write by name. CheckedSettings throws before anything is written
  // when the profile lacks the structure.
  auto& product = compatibility_layer::CheckedSettings<ProductSettings>(access.GetProfileForWrite(profileName),
                                                                        {source_file, write_settings_line});
  tq_qor::StructContext<ProductSettings> structure(product);

  const auto& objects = settings.scanObjectsWithFlags;
  // BuildProductList replaces the product list from the compatibility elements. The list's policy
  // flags are then set on the field from QXPOLV_Mnd and QXPOLV_ValLck.
  BuildProductList(product.m_scanObjects, objects.QXPOLV_Val, WriteObject, {source_file, write_settings_line});
  structure.Field(product.m_scanObjects).SetPolicyFlags(objects.QXPOLV_Mnd, objects.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(product.m_scanUnchanged), settings.scanUnchanged);
  WriteLimitPair(structure, product.m_timeLimitOn, product.m_timeLimit, settings.useTimeLimit, settings.timeLimit);
  WritePolicyValue(structure.Field(product.m_scanArchives), settings.scanArchived);
  WritePolicyValue(structure.Field(product.m_scanSfx), settings.scanSfx);
  WriteLimitPair(structure, product.m_sizeLimitOn, product.m_sizeLimit, settings.useSizeLimit, settings.sizeLimit);
  WritePolicyValue(structure.Field(product.m_useIndividualScanFlags), settings.useIndividualScanFlags);
  // Written from the same objects list as above, so records and objects have equal counts and
  // GetSettings's count check passes on the result.
  WriteScanFlags(objects.QXPOLV_Val, product.m_scanFlags);
  WritePolicyValue(structure.Field(product.m_useExclusions), settings.useExclusions);
  // The single exclusions switch is written into two product members; GetSettings reads back only
  // m_useExclusions.
  WritePolicyValue(structure.Field(product.m_useExclusionsCopy), settings.useExclusions);

  const auto& exclusions = settings.exclusions;
  BuildProductList(product.m_exclusions, exclusions.QXPOLV_Val, WriteExclusion, {source_file, write_settings_line});
  structure.Field(product.m_exclusions).SetPolicyFlags(exclusions.QXPOLV_Mnd, exclusions.QXPOLV_ValLck);

  // Rule generation goes last, into the embedded part through its own context.
  WriteRules(settings.rulesGeneration, product.m_rules);
}

}  // namespace dremo_settings_compatibility::orvo
