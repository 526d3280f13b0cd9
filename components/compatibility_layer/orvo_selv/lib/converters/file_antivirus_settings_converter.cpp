/*
 * Converts the file monitoring profile's on-access settings, together with the profile's enabled
 * and level fields, to FileAv::Settings and back. It also carries launchCriticalAreaScan to and
 * from the trusted-zone profile when that profile exists. Reads and writes go through
 * StructContext fields, so each policy value carries its member's mandatory and locked flags. Scan
 * objects pass through ReadScanObject and WriteScanObject, which map each entry's object, settings
 * and options together, with the scan action spread over three product fields. Enums go through
 * local row tables, and product data that contradicts itself throws CheckFailedException with a
 * location in this file.
 */
#include "converters/file_antivirus_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/scan_settings_conversion.h"
#include "qor/trace/trace_stream.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using compatibility_layer::CheckedSettings;

// Each of the following names one check location, reported with the Failure built for it.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/file_antivirus_settings_converter";
constexpr int32_t scan_action_override_line = 92;
constexpr int32_t scan_action_low_mask_line = 100;
constexpr int32_t scan_action_unknown_mask_line = 105;
constexpr int32_t scan_action_flags_mask_line = 110;
constexpr int32_t scan_action_no_flags_line = 115;
constexpr int32_t scan_action_mode_line = 121;
constexpr int32_t unknown_detect_type_line = 250;
constexpr int32_t read_settings_line = 285;
constexpr int32_t postpone_override_line = 350;
constexpr int32_t email_copies_line = 361;
constexpr int32_t local_detect_types_line = 368;
constexpr int32_t write_settings_line = 401;
constexpr int32_t block_period_line = 410;
constexpr int32_t write_scan_action_line = 455;
constexpr int32_t archive_options_line = 470;

// Profile names looked up through IProfileSettingsAccess.
constexpr char file_monitoring_profile[] = "File_Monitoring";
constexpr char trusted_zone_profile[] = "TrustedZoneTask";

// The product keeps the block period in seconds and the compatibility side in minutes.
constexpr uint32_t seconds_per_minute = 60;
// Single bits of m_containerFlags, each read and written as its own policy flag.
constexpr uint32_t terminate_container_flag = 4;
constexpr uint32_t exclude_container_layer_flag = 2;
// Trace level used when the older scan object list is dropped.
constexpr int32_t trace_level = 300;

// Product action modes and detect-danger masks of a scan object's action.
constexpr uint32_t action_mode_skip = 0;
constexpr uint32_t action_mode_inform = 1;
constexpr uint32_t action_mode_treat = 4;
constexpr uint32_t mask_unknown = 0;
constexpr uint32_t mask_low = 4;
constexpr uint32_t mask_all = 15;

// Each row pairs one product value with one compatibility value, and ConvertEnum uses a row in
// either direction.
constexpr EnumRow scan_mode_rows[] = {{6, 0}, {0, 1}, {2, 3}, {3, 2}};
constexpr EnumTable scan_mode_table = {scan_mode_rows, "enum enWorkingMode",
                                       "enum dremo_settings_compatibility::orvo::FileAv::ScanMode"};
// Used for m_heuristicLevel on both read and write.
constexpr EnumRow heuristic_level_rows[] = {{10, 2}, {3, 1}, {1, 0}};
constexpr EnumTable heuristic_level_table = {heuristic_level_rows, "unsigned int",
                                             "enum dremo_settings_compatibility::orvo::FileAv::HeuristicLevel"};
// Used only when writing m_secondHeuristicLevel from the same compatibility level; reading ignores
// that field.
constexpr EnumRow second_heuristic_level_rows[] = {{5, 2}, {3, 1}, {1, 0}};
constexpr EnumTable second_heuristic_level_table = {second_heuristic_level_rows, "unsigned int",
                                                    "enum dremo_settings_compatibility::orvo::FileAv::HeuristicLevel"};
constexpr EnumRow scan_object_type_rows[] = {{0, 0}, {1, 7},  {2, 3},   {3, 2},   {7, 8},   {8, 4},
                                             {9, 6}, {10, 5}, {12, 1}, {18, 11}, {33, 9}, {34, 10}};
constexpr EnumTable scan_object_type_table = {scan_object_type_rows, "unsigned int",
                                              "enum dremo_settings_compatibility::orvo::FileAv::ScanObjectType"};
constexpr EnumRow scan_filter_rows[] = {{0, 1}, {1, 0}, {2, 2}};
constexpr EnumTable scan_filter_table = {scan_filter_rows, "enum enScanFilter",
                                         "enum dremo_settings_compatibility::orvo::FileAv::ScanFilter"};

// Callers stream a message onto the returned exception before throwing it.
qor::CheckFailedException Failure(int32_t line) { return qor::CheckFailedException(source_file, line); }

// Compatibility scan object types that set m_typeFlag on write; reading does not look at
// m_typeFlag.
bool IsTypeFlagged(uint32_t type) {
  for (const uint32_t flagged : {4u, 5u, 6u, 8u, 9u, 10u})
    if (type == flagged) return true;
  return false;
}

// Inverse of WriteScanAction: skip with mask 15 gives 4, skip with mask 4 gives 3, and inform with
// mask 0 gives 5. Treat with mask 0 gives 0, 1 or 2 from the first and second actions. Every other
// combination throws.
uint32_t ReadScanAction(const cScanSettings& settings, const cScanObjectOptions& options) {
  // The mask counts only while its override is on; WriteScanAction always turns it on.
  if (options.dontBlockDetectDangerMaskOverride == 0)
    throw Failure(scan_action_override_line) << "dontBlockDetectDangerMaskOverride disabled";
  const uint32_t mask = options.DontBlockDetectDangerMask;
  switch (settings.m_actionMode) {
    case action_mode_skip:
      if (mask == mask_all) return 4;
      if (mask == mask_low) return 3;
      throw Failure(scan_action_low_mask_line) << "DontBlockDetectDangerMask expected Low (4), got " << mask;
    case action_mode_inform:
      if (mask == mask_unknown) return 5;
      throw Failure(scan_action_unknown_mask_line) << "DontBlockDetectDangerMask expected Unknown (0), got " << mask;
    case action_mode_treat: {
      if (mask != mask_unknown)
        throw Failure(scan_action_flags_mask_line) << "DontBlockDetectDangerMask expected Unknown (0), got " << mask;
      const bool first = settings.m_firstAction != 0;
      const bool second = settings.m_secondAction != 0;
      if (first && second) return 0;
      if (first) return 1;
      if (second) return 2;
      // Treat with neither action set has no compatibility value and throws without a message.
      throw Failure(scan_action_no_flags_line);
    }
    default:
      throw Failure(scan_action_mode_line) << "unexpected scan action: " << settings.m_actionMode;
  }
}

// The Part's write leaves values above 5 as an entry that its own read refuses; they are
// refused here instead.
void WriteScanAction(uint32_t action, cScanSettings& settings, cScanObjectOptions& options) {
  // All four fields are reset first so nothing from the entry's earlier contents survives. For
  // example, action 5 leaves both actions at 0 and the mask at 0.
  settings.m_firstAction = 0;
  settings.m_secondAction = 0;
  options.DontBlockDetectDangerMask = mask_unknown;
  options.dontBlockDetectDangerMaskOverride = 1;
  switch (action) {
    case 0:
      settings.m_firstAction = 1;
      settings.m_secondAction = 1;
      settings.m_actionMode = action_mode_treat;
      break;
    case 1:
      settings.m_firstAction = 1;
      settings.m_actionMode = action_mode_treat;
      break;
    case 2:
      settings.m_secondAction = 1;
      settings.m_actionMode = action_mode_treat;
      break;
    case 3:
      settings.m_actionMode = action_mode_skip;
      options.DontBlockDetectDangerMask = mask_low;
      break;
    case 4:
      settings.m_actionMode = action_mode_skip;
      options.DontBlockDetectDangerMask = mask_all;
      break;
    case 5:
      settings.m_actionMode = action_mode_inform;
      break;
    default:
      throw Failure(write_scan_action_line) << "unexpected scan action: " << action;
  }
}

// Reports that ApplySettings found, and is about to clear, the older scan object list.
void TraceDroppedScanObjects(qor::ITracer* tracer) {
  qor::trace_parts(tracer, trace_level, "[dremo_settings_compatibility::orvo::FileAntivirusSettingsConverter::ApplySettings] ",
                   "cOASSettings::m_aScanObjects is not empty");
}

}  // namespace

// Every field of the entry is read. Any inconsistency throws, and the whole read is abandoned with
// it.
FileAv::ScanObject FileAntivirusSettingsConverter::ReadScanObject(const cScanObjectEntry& entry) {
  const cScanObject& source = entry.m_object;
  const cScanSettings& settings = entry.m_settings;
  const cScanObjectOptions& options = entry.m_options;
  FileAv::ScanObject object;
  // Only a stored 1 reads as true here, whereas the settings fields below take any nonzero value.
  object.enabled = source.m_enabled == 1;
  object.type = ConvertEnum(scan_object_type_table, ConversionDirection::ProductToCompatibility, source.m_objectType);
  detail::LoadText(source.m_path, object.path);
  object.recursive = source.m_recursive == 1;
  object.noEnvExpand = source.m_noEnvExpand == 1;
  object.followSymLinks = source.m_followSymLinks == 1;

  FileAv::ScanObjectSettings& out = object.settings;
  out.scanAction = ReadScanAction(settings, options);
  out.deleteCompoundFiles = settings.m_deleteCompoundFiles != 0;
  out.usePelmor = settings.m_useQuickpass != 0;
  out.useDastrel = settings.m_useSteadmark != 0;
  out.scanUnchangedObjects = settings.m_scanUnchangedObjects != 0;
  out.timeLimit = {settings.m_timeLimitOn != 0, settings.m_timeLimit};
  out.compoundFilesSizeLimit = {settings.m_sizeLimitOn != 0, settings.m_sizeLimit};
  out.scanFilter = ConvertEnum(scan_filter_table, ConversionDirection::ProductToCompatibility, settings.m_scanFilter);
  // As with the action mask, the postpone limit is trusted only while its override is on.
  if (options.postponeSizeLimitOverride == 0) throw Failure(postpone_override_line) << "postponeSizeLimitOverride disabled";
  out.postponeSizeLimit = {options.m_postponeSizeLimitOn != 0, static_cast<int32_t>(options.m_postponeSizeLimit)};

  // ScanShallow is the mode ReadArchiveModes uses for its missing-options case.
  const scan::ArchiveModes modes = scan::ReadArchiveModes(settings, scan::MissingArchiveOptions::ScanShallow);
  out.ordinaryArchivesScanMode = modes.ordinary;
  out.installationPackagesScanMode = modes.installationPackages;
  out.officeArchivesScanMode = modes.office;

  out.scanEmailFormats = settings.m_scanEmailFormats != 0;
  // The product keeps the email switch twice; the copies must agree, and WriteScanObject keeps
  // them equal.
  if (out.scanEmailFormats != (settings.m_scanEmailFormatsCopy != 0)) throw Failure(email_copies_line);
  scan::ReadDetectedObjectTypes(out.detectedObjectTypes, options, settings.m_packedFiles,
                                {source_file, unknown_detect_type_line});
  out.useLocalDetectedObjectTypes = settings.m_useLocalDetectedTypes != 0;
  // The local detected-types switch lives in both settings and options and must match in both.
  if (out.useLocalDetectedObjectTypes != (options.m_useLocalDetectedTypes != 0)) throw Failure(local_detect_types_line);
  return object;
}

// Writes every field the read looks at, including each override and duplicate copy, so the entry
// reads back without failing.
void FileAntivirusSettingsConverter::WriteScanObject(const FileAv::ScanObject& object, cScanObjectEntry& entry) {
  cScanObject& target = entry.m_object;
  cScanSettings& settings = entry.m_settings;
  cScanObjectOptions& options = entry.m_options;
  const FileAv::ScanObjectSettings& in = object.settings;

  target.m_enabled = object.enabled ? 1 : 0;
  target.m_objectType = ConvertEnum(scan_object_type_table, ConversionDirection::CompatibilityToProduct, object.type);
  detail::StoreText(object.path, target.m_path);
  target.m_recursive = object.recursive ? 1 : 0;
  target.m_noEnvExpand = object.noEnvExpand ? 1 : 0;
  target.m_followSymLinks = object.followSymLinks ? 1 : 0;
  // Derived from the type alone, so a caller never sets it.
  target.m_typeFlag = IsTypeFlagged(object.type) ? 1 : 0;

  WriteScanAction(in.scanAction, settings, options);

  settings.m_deleteCompoundFiles = in.deleteCompoundFiles ? 1 : 0;
  settings.m_scanFilter = ConvertEnum(scan_filter_table, ConversionDirection::CompatibilityToProduct, in.scanFilter);
  settings.m_useQuickpass = in.usePelmor ? 1 : 0;
  settings.m_useSteadmark = in.useDastrel ? 1 : 0;
  settings.m_scanUnchangedObjects = in.scanUnchangedObjects ? 1 : 0;
  settings.m_timeLimitOn = in.timeLimit.enabled ? 1 : 0;
  settings.m_timeLimit = in.timeLimit.maxTime;
  settings.m_sizeLimitOn = in.compoundFilesSizeLimit.enabled ? 1 : 0;
  settings.m_sizeLimit = in.compoundFilesSizeLimit.maxFileSize;

  options.m_postponeSizeLimitOn = in.postponeSizeLimit.enabled ? 1 : 0;
  // The compatibility limit is signed and the product one unsigned.
  options.m_postponeSizeLimit = static_cast<uint32_t>(in.postponeSizeLimit.minFileSize);
  // Turned on so that ReadScanObject accepts the postpone limit.
  options.postponeSizeLimitOverride = 1;

  scan::WriteArchiveModes(
      settings, {in.ordinaryArchivesScanMode, in.installationPackagesScanMode, in.officeArchivesScanMode},
      {source_file, archive_options_line});

  settings.m_scanEmailFormats = in.scanEmailFormats ? 1 : 0;
  // Keeps the second copy equal, as ReadScanObject requires.
  settings.m_scanEmailFormatsCopy = settings.m_scanEmailFormats;
  scan::WriteDetectedObjectTypes(in.detectedObjectTypes, options, settings.m_packedFiles);
  options.m_useLocalDetectedTypes = in.useLocalDetectedObjectTypes ? 1 : 0;
  settings.m_useLocalDetectedTypes = options.m_useLocalDetectedTypes;
  // Cleared on every write.
  settings.m_reserved = 0;
}

// The converter argument is unused. The profile must exist and hold cOASSettings, which
// CheckedSettings verifies at the read location.
FileAv::Settings FileAntivirusSettingsConverter::GetSettings(FileAntivirusSettingsConverter&,
                                                             IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = access[qor::string8_t(file_monitoring_profile)];
  cOASSettings& oas = CheckedSettings<cOASSettings>(profile, {source_file, read_settings_line});
  FileAv::Settings settings;

  tq_qor::StructContext<cTmProfileSettings> record(profile.m_settings);
  ReadPolicyValue(settings.enabled, record.Field(profile.m_settings.m_enabled));
  ReadPolicyValue(settings.level, record.Field(profile.m_settings.m_level));

  tq_qor::StructContext<cOASSettings> structure(oas);
  ReadPolicyEnum(settings.scanMode, structure.Field(oas.m_scanMode), scan_mode_table);
  ReadPolicyValue(settings.blockNetworkAccess, structure.Field(oas.m_blockNetworkAccess));
  // The period takes the blockNetworkAccess flags and is truncated to whole minutes: 90 seconds
  // reads as 1 minute and is written back as 60 seconds.
  settings.blockNetworkAccessPeriod =
      scan::ValueWithFlags(oas.m_blockNetworkAccessPeriod / seconds_per_minute, settings.blockNetworkAccess);
  ReadPolicyValue(settings.heuristicEnabled, structure.Field(oas.m_heuristicOn));
  ReadPolicyEnum(settings.heuristicLevel, structure.Field(oas.m_heuristicLevel), heuristic_level_table);
  ReadPolicyValue(settings.excludeOpenForBackup, structure.Field(oas.m_excludeOpenedForBackup));
  // Both flags are read from the same word, each with that member's mandatory and locked state.
  ReadPolicyFlag(settings.terminateContainerForUncurableObjects, structure.Field(oas.m_containerFlags),
                 terminate_container_flag);
  ReadPolicyFlag(settings.excludeOpenFromContainerTrustedLayer, structure.Field(oas.m_containerFlags),
                 exclude_container_layer_flag);

  // The list is read by hand so that each entry goes through ReadScanObject, and it then takes the
  // member's flags.
  const auto scope = structure.Field(oas.m_scanObjects);
  settings.scanScope.QXPOLV_Val.reserve(oas.m_scanObjects.count());
  for (const cScanObjectEntry& entry : oas.m_scanObjects) settings.scanScope.QXPOLV_Val.push_back(ReadScanObject(entry));
  settings.scanScope.QXPOLV_Mnd = scope.mandatory();
  settings.scanScope.QXPOLV_ValLck = scope.locked();

  const qor::string8_t trustedZone(trusted_zone_profile);
  // Without the trusted-zone profile, launchCriticalAreaScan keeps its default.
  if (access.IsProfileExist(trustedZone)) {
    cTrustedZoneTaskSettings& zone = compatibility_layer::GetSettings<cTrustedZoneTaskSettings>(access, trustedZone);
    tq_qor::StructContext<cTrustedZoneTaskSettings> zoneStructure(zone);
    ReadPolicyValue(settings.launchCriticalAreaScan, zoneStructure.Field(zone.m_launchCriticalAreaScan));
  }
  return settings;
}

// Values are written in the same order as GetSettings reads them. A failure part-way leaves the
// earlier fields already written.
void FileAntivirusSettingsConverter::ApplySettings(FileAntivirusSettingsConverter& converter,
                                                   const FileAv::Settings& settings, IProfileSettingsAccess& access) {
  cTmProfileInfo& profile = access.GetProfileForWrite(qor::string8_t(file_monitoring_profile));
  cOASSettings& oas = CheckedSettings<cOASSettings>(profile, {source_file, write_settings_line});

  tq_qor::StructContext<cTmProfileSettings> record(profile.m_settings);
  WritePolicyValue(record.Field(profile.m_settings.m_enabled), settings.enabled);
  WritePolicyValue(record.Field(profile.m_settings.m_level), settings.level);

  tq_qor::StructContext<cOASSettings> structure(oas);
  WritePolicyEnum(structure.Field(oas.m_scanMode), settings.scanMode, scan_mode_table);

  // The period travels in minutes; a value whose seconds do not fit the product's word is
  // refused rather than cut.
  const uint64_t periodSeconds = uint64_t{settings.blockNetworkAccessPeriod.QXPOLV_Val} * seconds_per_minute;
  // 71582788 minutes is 4294967280 seconds and fits, but 71582789 minutes is 4294967340 and throws
  // before any network field is changed.
  if (periodSeconds > UINT32_MAX)
    throw Failure(block_period_line) << "blockNetworkAccessPeriod out of range: "
                                     << settings.blockNetworkAccessPeriod.QXPOLV_Val;
  oas.m_blockNetworkAccess = settings.blockNetworkAccess.QXPOLV_Val ? 1 : 0;
  oas.m_blockNetworkAccessPeriod = static_cast<uint32_t>(periodSeconds);
  // The flags span the size of both members, so the period shares the switch's mandatory and
  // locked state, matching how GetSettings reads it.
  structure.Field(oas.m_blockNetworkAccess)
      .SetPolicyFlags(settings.blockNetworkAccess.QXPOLV_Mnd, settings.blockNetworkAccess.QXPOLV_ValLck,
                      sizeof(oas.m_blockNetworkAccess) + sizeof(oas.m_blockNetworkAccessPeriod));

  WritePolicyValue(structure.Field(oas.m_heuristicOn), settings.heuristicEnabled);
  // The second heuristic fields mirror the first on write; GetSettings does not read them.
  WritePolicyValue(structure.Field(oas.m_secondHeuristicOn), settings.heuristicEnabled);
  WritePolicyEnum(structure.Field(oas.m_heuristicLevel), settings.heuristicLevel, heuristic_level_table);
  WritePolicyEnum(structure.Field(oas.m_secondHeuristicLevel), settings.heuristicLevel, second_heuristic_level_table);
  WritePolicyValue(structure.Field(oas.m_excludeOpenedForBackup), settings.excludeOpenForBackup);
  // Each call changes its own bit of the word and leaves the other bit alone.
  WritePolicyFlag(structure.Field(oas.m_containerFlags), settings.terminateContainerForUncurableObjects,
                  terminate_container_flag);
  WritePolicyFlag(structure.Field(oas.m_containerFlags), settings.excludeOpenFromContainerTrustedLayer,
                  exclude_container_layer_flag);

  // Every scan object is written through WriteScanObject, with failed checks reported at the write
  // location.
  BuildProductList(oas.m_scanObjects, settings.scanScope.QXPOLV_Val, &FileAntivirusSettingsConverter::WriteScanObject,
                   {source_file, write_settings_line});
  SetPolicyFlags(structure.Field(oas.m_scanObjects), settings.scanScope.QXPOLV_Mnd, settings.scanScope.QXPOLV_ValLck);
  // Entries of the older list are discarded with a trace, since nothing here converts them.
  if (!oas.m_aScanObjects.empty()) {
    TraceDroppedScanObjects(converter.tracer.get());
    oas.m_aScanObjects.clear();
  }
  // The product must not take scan objects of this older list from any other source.
  oas.m_mandatoryMask.Set(oas.GetFieldIndex(&oas.m_aScanObjects), true);

  const qor::string8_t trustedZone(trusted_zone_profile);
  // Without the trusted-zone profile, launchCriticalAreaScan is not stored anywhere.
  if (access.IsProfileExist(trustedZone)) {
    cTrustedZoneTaskSettings& zone =
        compatibility_layer::GetSettingsForWrite<cTrustedZoneTaskSettings>(access, trustedZone);
    tq_qor::StructContext<cTrustedZoneTaskSettings> zoneStructure(zone);
    WritePolicyValue(zoneStructure.Field(zone.m_launchCriticalAreaScan), settings.launchCriticalAreaScan);
  }
}

}  // namespace dremo_settings_compatibility::orvo
