/*
 * Converts object-scan profiles between the product's cODSSettings and ObjectsScan::Settings. Both
 * directions share the heuristic, background mode and critical-area handling, then split on the
 * profile name. The removable-drive profile keeps plain scan objects in m_aScanObjects, plus the
 * profile's enabled flag. Every other profile keeps full entries in m_scanObjects, converted by
 * ReadScanObject and WriteScanObject. Writing such a profile empties m_aScanObjects and traces
 * that it did. Enum values pass through fixed EnumTables, and shared scan helpers handle archive
 * modes and detected object types.
 */
#include "converters/objects_scan_settings_converter.h"

#include <cstdint>
#include <new>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/ods_settings_conversion.h"
#include "converters/scan_settings_conversion.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using compatibility_layer::CheckedSettings;

// Source location for the checks and failures raised below.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/objects_scan_settings_converter";
constexpr int32_t read_scan_action_line = 44;
constexpr int32_t write_scan_action_line = 84;
constexpr int32_t unknown_detect_type_line = 168;
constexpr int32_t read_settings_line = 202;
constexpr int32_t local_detect_types_line = 284;
constexpr int32_t write_settings_line = 303;
constexpr int32_t user_data_line = 327;

constexpr char removable_drive_profile[] = "Scan_Removable_Drive";
// Level at which the dropped scan objects are traced.
constexpr int32_t trace_level = 300;
// Product level that, together with m_backgroundModeOn set to 1, reads as background mode on.
constexpr uint32_t background_level = 2;

// The two action modes ReadScanAction accepts; any other mode throws.
constexpr uint32_t action_mode_inform = 1;
constexpr uint32_t action_mode_treat = 4;

// The same heuristic level is written through this table and the next one, which differ in one
// row.
constexpr EnumRow heuristic_level_rows[] = {{10, 2}, {3, 1}, {1, 0}};
constexpr EnumTable heuristic_level_table = {heuristic_level_rows, "unsigned int",
                                             "enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel"};
constexpr EnumRow second_heuristic_level_rows[] = {{5, 2}, {3, 1}, {1, 0}};
constexpr EnumTable second_heuristic_level_table = {
    second_heuristic_level_rows, "unsigned int", "enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel"};
constexpr EnumRow scan_filter_rows[] = {{1, 0}, {0, 1}, {2, 2}};
constexpr EnumTable scan_filter_table = {scan_filter_rows, "enum enScanFilter",
                                         "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanFilter"};
constexpr EnumRow scan_object_type_rows[] = {
    {15, 4}, {18, 6},  {19, 7}, {20, 8},  {22, 9},  {23, 10}, {32, 11}, {5, 1},  {4, 14},
    {17, 15}, {11, 16}, {14, 17}, {6, 18}, {0, 19}, {12, 20}, {3, 21},  {2, 22}, {1, 0},
    {7, 2},  {8, 23},  {9, 25}, {10, 24}, {33, 12}, {34, 13}, {21, 3},  {16, 5}, {35, 26}};
constexpr EnumTable scan_object_type_table = {scan_object_type_rows, "unsigned int",
                                              "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanObjectType"};

// Builds the exception with this file's source; callers stream a message into it.
qor::CheckFailedException Failure(int32_t line) { return qor::CheckFailedException(source_file, line); }

// Compatibility object types whose written object gets m_typeFlag set to 1; any other type gets 0.
bool IsTypeFlagged(uint32_t type) {
  for (const uint32_t flagged : {1u, 2u, 3u, 5u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 23u, 24u, 25u})
    if (type == flagged) return true;
  return false;
}

void ReadObject(const cScanObject& source, ObjectsScan::ScanObject& object) {
  object.enabled = source.m_enabled != 0;
  object.type = ConvertEnum(scan_object_type_table, ConversionDirection::ProductToCompatibility, source.m_objectType);
  detail::LoadText(source.m_path, object.path);
  object.recursive = source.m_recursive != 0;
}

void WriteObject(const ObjectsScan::ScanObject& object, cScanObject& target) {
  target.m_enabled = object.enabled ? 1 : 0;
  target.m_objectType = ConvertEnum(scan_object_type_table, ConversionDirection::CompatibilityToProduct, object.type);
  detail::StoreText(object.path, target.m_path);
  target.m_recursive = object.recursive ? 1 : 0;
  target.m_typeFlag = IsTypeFlagged(object.type) ? 1 : 0;
}

// Inform mode gives 4. Treat mode gives 0 with both action flags, 1 with only the first, 3 with
// only the second and 2 with neither.
uint32_t ReadScanAction(const cScanSettings& settings) {
  if (settings.m_actionMode == action_mode_inform) return 4;
  if (settings.m_actionMode != action_mode_treat)
    throw Failure(read_scan_action_line) << "unexpected scan action: " << settings.m_actionMode;
  const bool first = settings.m_firstAction != 0;
  const bool second = settings.m_secondAction != 0;
  if (first) return second ? 0 : 1;
  return second ? 3 : 2;
}

void WriteScanAction(uint32_t action, cScanSettings& settings) {
  // Inverse of ReadScanAction: 4 selects inform with both flags 0, and for example 3 selects treat
  // with the first flag 0 and the second 1. Values above 4 throw.
  if (action > 4) throw Failure(write_scan_action_line) << "unexpected scan action: " << action;
  settings.m_actionMode = action == 4 ? action_mode_inform : action_mode_treat;
  settings.m_firstAction = action == 0 || action == 1 ? 1 : 0;
  settings.m_secondAction = action == 0 || action == 3 ? 1 : 0;
}

// Reports that ApplySettings is discarding the plain scan object list of a profile other than the
// removable-drive one.
void TraceDroppedScanObjects(qor::ITracer* tracer) {
  qor::trace_parts(tracer, trace_level, "[dremo_settings_compatibility::orvo::ObjectsScanSettingsConverter::ApplySettings] ",
                   "cODSSettings::m_aScanObjects is not empty");
}

}  // namespace

// Throws when the action mode is neither accepted value, or when the two local detected-types
// flags disagree.
ObjectsScan::ScanObject ObjectsScanSettingsConverter::ReadScanObject(const cScanObjectEntry& entry) {
  const cScanSettings& settings = entry.m_settings;
  const cScanObjectOptions& options = entry.m_options;
  ObjectsScan::ScanObject object;
  ReadObject(entry.m_object, object);

  ObjectsScan::ScanObjectSettings& out = object.settings;
  out.scanAction = ReadScanAction(settings);
  out.deleteCompoundFiles = settings.m_deleteCompoundFiles != 0;
  out.usePelmor = settings.m_useQuickpass != 0;
  out.useDastrel = settings.m_useSteadmark != 0;
  out.scanUnchangedObjects = settings.m_scanUnchangedObjects != 0;
  // Each limit reads as its on flag paired with its value.
  out.timeLimit = {settings.m_timeLimitOn != 0, settings.m_timeLimit};
  out.compoundFilesSizeLimit = {settings.m_sizeLimitOn != 0, settings.m_sizeLimit};
  out.useExcludeFiles = settings.m_useExcludeFiles != 0;
  out.useExcludeThreats = settings.m_useExcludeThreats != 0;
  out.scanFilter = ConvertEnum(scan_filter_table, ConversionDirection::ProductToCompatibility, settings.m_scanFilter);

  const scan::ArchiveModes modes = scan::ReadArchiveModes(settings, scan::MissingArchiveOptions::ScanNothing);
  out.ordinaryArchivesScanMode = modes.ordinary;
  out.installationPackagesScanMode = modes.installationPackages;
  out.officeArchivesScanMode = modes.office;
  out.scanEmailFormats = settings.m_scanEmailFormats != 0;

  // Each excluded file is loaded from its path member into the list.
  for (const auto& file : settings.m_excludeFiles) {
    qor::string16_t path;
    detail::LoadText(file.m_path, path);
    out.excludeFilesList.push_back(path);
  }
  detail::LoadTexts(settings.m_excludeThreats, out.excludeThreatsList);
  scan::ReadDetectedObjectTypes(out.detectedObjectTypes, options, settings.m_packedFiles,
                                {source_file, unknown_detect_type_line});
  out.useLocalDetectedObjectTypes = settings.m_useLocalDetectedTypes != 0;
  // Settings and options each carry the local detected-types flag; WriteScanObject sets them
  // equal, so a mismatch is treated as a failure.
  if (out.useLocalDetectedObjectTypes != (options.m_useLocalDetectedTypes != 0)) throw Failure(local_detect_types_line);
  return object;
}

void ObjectsScanSettingsConverter::WriteScanObject(const ObjectsScan::ScanObject& object, cScanObjectEntry& entry) {
  cScanSettings& settings = entry.m_settings;
  cScanObjectOptions& options = entry.m_options;
  const ObjectsScan::ScanObjectSettings& in = object.settings;

  WriteObject(object, entry.m_object);
  WriteScanAction(in.scanAction, settings);
  settings.m_deleteCompoundFiles = in.deleteCompoundFiles ? 1 : 0;
  settings.m_scanFilter = ConvertEnum(scan_filter_table, ConversionDirection::CompatibilityToProduct, in.scanFilter);
  settings.m_useQuickpass = in.usePelmor ? 1 : 0;
  settings.m_useSteadmark = in.useDastrel ? 1 : 0;
  settings.m_scanUnchangedObjects = in.scanUnchangedObjects ? 1 : 0;
  settings.m_timeLimitOn = in.timeLimit.enabled ? 1 : 0;
  settings.m_timeLimit = in.timeLimit.maxTime;
  settings.m_sizeLimitOn = in.compoundFilesSizeLimit.enabled ? 1 : 0;
  settings.m_sizeLimit = in.compoundFilesSizeLimit.maxFileSize;
  settings.m_scanEmailFormats = in.scanEmailFormats ? 1 : 0;
  // The copy member always mirrors the written email-formats flag.
  settings.m_scanEmailFormatsCopy = settings.m_scanEmailFormats;
  scan::WriteArchiveModes(
      settings, {in.ordinaryArchivesScanMode, in.installationPackagesScanMode, in.officeArchivesScanMode},
      ods::no_archive_options);

  settings.m_useExcludeFiles = in.useExcludeFiles ? 1 : 0;
  for (const qor::string16_t& path : in.excludeFilesList) {
    // A null append means the list could not grow, and is reported as std::bad_alloc.
    auto* const file = settings.m_excludeFiles.append();
    if (file == nullptr) throw std::bad_alloc();
    detail::StoreText(path, file->m_path);
  }
  settings.m_useExcludeThreats = in.useExcludeThreats ? 1 : 0;
  for (const qor::string16_t& threat : in.excludeThreatsList) {
    cStringObj* const text = settings.m_excludeThreats.append();
    if (text == nullptr) throw std::bad_alloc();
    detail::StoreText(threat, *text);
  }
  scan::WriteDetectedObjectTypes(in.detectedObjectTypes, options, settings.m_packedFiles);
  options.m_useLocalDetectedTypes = in.useLocalDetectedObjectTypes ? 1 : 0;
  // Both flags take the same value, so ReadScanObject's consistency check holds on read-back.
  settings.m_useLocalDetectedTypes = options.m_useLocalDetectedTypes;
  // Both reserved members are zeroed on every write.
  settings.m_reserved = 0;
  settings.m_archiveOptions->m_reserved = 0;
}

ObjectsScan::Settings ObjectsScanSettingsConverter::GetSettings(ObjectsScanSettingsConverter& converter,
                                                                IProfileSettingsAccess& access,
                                                                const ProfileInfo& profile) {
  // The profile is looked up by name, and the ODS structure is taken from it through
  // CheckedSettings, which reports against the read location.
  cTmProfileInfo& info = access[profile.name];
  cODSSettings& ods = CheckedSettings<cODSSettings>(info, {source_file, read_settings_line});
  tq_qor::StructContext<cODSSettings> structure(ods);
  ObjectsScan::Settings settings;
  // Only the removable-drive branch reads the enabled flag; other profiles return it
  // default-initialized.
  settings.enabled = {};

  ReadPolicyValue(settings.heuristicEnabled, structure.Field(ods.m_heuristicOn));
  ReadPolicyEnum(settings.heuristicLevel, structure.Field(ods.m_heuristicLevel), heuristic_level_table);
  const auto level = structure.Field(ods.m_backgroundModeLevel);
  // On only when the level is 2 and the on flag is 1; level 2 with the flag 0, or level 1 with the
  // flag 1, reads as off. The flags come from the level member.
  settings.backgroundMode = {ods.m_backgroundModeLevel == background_level && ods.m_backgroundModeOn == 1,
                             level.mandatory(), level.locked()};
  settings.isCriticalAreaScan = {
      product::antimalware::GetOdsUserData(converter.locator.get(), ods).isCriticalAreaScan, false, false};

  auto& scope = settings.scanScope;
  // The removable-drive profile stores scan objects without per-object settings, so only
  // ReadObject runs on them.
  if (profile.name == qor::string8_t(removable_drive_profile)) {
    tq_qor::StructContext<cTmProfileSettings> record(info.m_settings);
    ReadPolicyValue(settings.enabled, record.Field(info.m_settings.m_enabled));
    for (const cScanObject& element : ods.m_aScanObjects) {
      ObjectsScan::ScanObject object;
      ReadObject(element, object);
      scope.QXPOLV_Val.push_back(object);
    }
    const auto member = structure.Field(ods.m_aScanObjects);
    scope.QXPOLV_Mnd = member.mandatory();
    scope.QXPOLV_ValLck = member.locked();
  } else {
    // Other profiles convert each entry together with its full scan settings.
    for (const cScanObjectEntry& entry : ods.m_scanObjects) scope.QXPOLV_Val.push_back(ReadScanObject(entry));
    const auto member = structure.Field(ods.m_scanObjects);
    scope.QXPOLV_Mnd = member.mandatory();
    scope.QXPOLV_ValLck = member.locked();
  }
  return settings;
}

void ObjectsScanSettingsConverter::ApplySettings(ObjectsScanSettingsConverter& converter,
                                                 const ObjectsScan::Settings& settings, IProfileSettingsAccess& access,
                                                 const ProfileInfo& profile) {
  // Write access to the profile; the ODS structure is then taken from it as on read.
  cTmProfileInfo& info = access.GetProfileForWrite(profile.name);
  cODSSettings& ods = CheckedSettings<cODSSettings>(info, {source_file, write_settings_line});
  tq_qor::StructContext<cODSSettings> structure(ods);

  WritePolicyValue(structure.Field(ods.m_heuristicOn), settings.heuristicEnabled);
  // Both heuristic switches get the one compatibility value, flags included.
  WritePolicyValue(structure.Field(ods.m_secondHeuristicOn), settings.heuristicEnabled);
  WritePolicyEnum(structure.Field(ods.m_heuristicLevel), settings.heuristicLevel, heuristic_level_table);
  WritePolicyEnum(structure.Field(ods.m_secondHeuristicLevel), settings.heuristicLevel, second_heuristic_level_table);
  const bool background = settings.backgroundMode.QXPOLV_Val;
  // Background on writes level 2 and on flag 1, while off writes 0 and 0; both members take the
  // flags of backgroundMode.
  WritePolicyValue(structure.Field(ods.m_backgroundModeLevel),
                   scan::ValueWithFlags<uint32_t>(background ? background_level : 0, settings.backgroundMode));
  WritePolicyValue(structure.Field(ods.m_backgroundModeOn),
                   scan::ValueWithFlags<uint32_t>(background ? 1 : 0, settings.backgroundMode));
  const qor::result_t written = product::antimalware::SetOdsUserData(
      converter.locator.get(), ods, {false, settings.isCriticalAreaScan.QXPOLV_Val});
  // A failure here throws after the heuristic and background members were already written, and
  // before the scan scope or the enabled flag is touched.
  if (qor::failed(written)) throw qor::CheckResultFailedException(source_file, user_data_line, written);

  const auto& scope = settings.scanScope;
  if (profile.name == qor::string8_t(removable_drive_profile)) {
    tq_qor::StructContext<cTmProfileSettings> record(info.m_settings);
    WritePolicyValue(record.Field(info.m_settings.m_enabled), settings.enabled);
    BuildProductList(ods.m_aScanObjects, scope.QXPOLV_Val, WriteObject, {source_file, write_settings_line});
    SetPolicyFlags(structure.Field(ods.m_aScanObjects), scope.QXPOLV_Mnd, scope.QXPOLV_ValLck);
    // The removable-drive profile leaves m_scanObjects as it is.
    return;
  }
  BuildProductList(ods.m_scanObjects, scope.QXPOLV_Val, &ObjectsScanSettingsConverter::WriteScanObject,
                   {source_file, write_settings_line});
  SetPolicyFlags(structure.Field(ods.m_scanObjects), scope.QXPOLV_Mnd, scope.QXPOLV_ValLck);
  // For other profiles, a leftover plain object list is cleared and the clearing is traced.
  if (!ods.m_aScanObjects.empty()) {
    TraceDroppedScanObjects(converter.tracer.get());
    ods.m_aScanObjects.clear();
  }
}

}  // namespace dremo_settings_compatibility::orvo
