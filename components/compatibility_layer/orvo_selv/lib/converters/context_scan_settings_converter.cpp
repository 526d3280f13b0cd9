/*
 * Reads and writes the on-demand scan options held in a profile's cODSSettings, and derives the
 * profile's settings level from them. GetSettings maps each product field to its compatibility
 * value. The scan action, the archive modes and the heuristic level are each derived from several
 * fields, while the flags come from a single one. ApplySettings first writes the level into the
 * profile record, matching the values gathered by LevelValuesOf against level_presets. It then
 * writes the scan fields, splitting the action and the archive modes back into separate switches.
 */
#include "converters/context_scan_settings_converter.h"

#include <cstdint>
#include <new>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/scan_settings_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using compatibility_layer::detail::CheckedSettings;

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/context_scan_settings_converter";
constexpr int32_t archive_options_line = 125;
constexpr int32_t read_settings_line = 147;
constexpr int32_t write_settings_line = 204;

// Reading and writing go through the same table, so each listed value comes back unchanged after a
// write and a read.
constexpr EnumRow scan_filter_rows[] = {{1, 0}, {0, 1}, {2, 2}};
constexpr EnumTable scan_filter_table = {scan_filter_rows, "enum enScanFilter",
                                         "enum dremo_settings_compatibility::orvo::ContextScan::ScanFilter"};
constexpr EnumRow heuristic_level_rows[] = {{10, 3}, {3, 2}, {1, 1}};
constexpr EnumTable heuristic_level_table = {heuristic_level_rows, "unsigned int",
                                             "enum dremo_settings_compatibility::orvo::ContextScan::HeuristicLevel"};
// Differs from heuristic_level_table only in its first row, so the two level fields may store
// different values for the same compatibility level.
constexpr EnumRow second_heuristic_level_rows[] = {{5, 3}, {3, 2}, {1, 1}};
constexpr EnumTable second_heuristic_level_table = {
    second_heuristic_level_rows, "unsigned int", "enum dremo_settings_compatibility::orvo::ContextScan::HeuristicLevel"};

// The values that decide the settings level, in the order of the compatibility structure.
struct LevelValues {
  uint32_t scanFilter;
  bool scanUnchangedObjects;
  bool sizeLimitEnabled;
  int32_t maxFileSize;
  uint32_t ordinaryArchivesScanMode;
  uint32_t installationPackagesScanMode;
  uint32_t officeArchivesScanMode;
  bool scanEmailFormats;
  bool scanPasswordProtectedFiles;
  bool timeLimitEnabled;
  int32_t maxTime;
  uint32_t heuristicLevel;
  uint32_t heuristicOnlyLevel;
  bool useQuickpass;
  bool useSteadmark;
  // Defaulted equality compares all fifteen members, so two sets compare equal only when every
  // value agrees; a different time limit alone breaks equality.
  bool operator==(const LevelValues&) const = default;
};

// Each preset pairs a level with its values, listed in LevelValues member order; the first two
// presets differ only in the two heuristic levels.
constexpr scan::LevelPreset<LevelValues> level_presets[] = {
    {0, {0, true, false, 100, 2, 2, 2, true, false, false, 30, 2, 2, true, true}},
    {3, {0, true, false, 100, 2, 2, 2, true, false, false, 30, 3, 3, true, true}},
    {2, {1, false, false, 100, 1, 1, 1, false, false, true, 180, 1, 1, true, true}},
};

// Values are listed in member order; useQuickpass takes usePelmor and useSteadmark takes
// useDastrel, matching the product fields each is read from.
LevelValues LevelValuesOf(const ContextScan::Settings& s) {
  const ContextScan::CompoundFilesSettings& compound = s.compoundFilesSettings;
  return {static_cast<uint32_t>(s.scanFilter.QXPOLV_Val),
          s.scanUnchangedObjects.QXPOLV_Val,
          compound.sizeLimits.enabled.QXPOLV_Val,
          compound.sizeLimits.maxFileSize.QXPOLV_Val,
          static_cast<uint32_t>(compound.ordinaryArchivesScanMode.QXPOLV_Val),
          static_cast<uint32_t>(compound.installationPackagesScanMode.QXPOLV_Val),
          static_cast<uint32_t>(compound.officeArchivesScanMode.QXPOLV_Val),
          compound.scanEmailFormats.QXPOLV_Val,
          compound.scanPasswordProtectedFiles.QXPOLV_Val,
          s.timeLimits.enabled.QXPOLV_Val,
          s.timeLimits.maxTime.QXPOLV_Val,
          static_cast<uint32_t>(s.heuristicLevel.QXPOLV_Val),
          static_cast<uint32_t>(s.heuristicOnlyLevel.QXPOLV_Val),
          s.usePelmor.QXPOLV_Val,
          s.useDastrel.QXPOLV_Val};
}

// A value derived from the member, with the member's flags.
template <typename T, typename S, typename M>
void WithFlagsOf(PolicyValue<T>& out, decltype(out.QXPOLV_Val) value, const tq_qor::FieldRef<S, M>& field) {
  // Sets the derived value, then reads the policy flags from the given product field instead of
  // from any field the value came from.
  out.QXPOLV_Val = value;
  detail::ReadPolicyFlags(out, field);
}

}  // namespace

ContextScan::Settings ContextScanSettingsConverter::GetSettings(ContextScanSettingsConverter&,
                                                                IProfileSettingsAccess& access,
                                                                const ProfileInfo& profile) {
  cODSSettings& ods = CheckedSettings<cODSSettings>(access[profile.name], {source_file, read_settings_line});
  tq_qor::StructContext<cODSSettings> structure(ods);
  ContextScan::Settings settings;

  ReadPolicyValue(settings.forceAdvancedDisinfection, structure.Field(ods.m_forceAdvancedDisinfection));
  // First action off gives 2; first on and second off gives 1; both on gives 0. The result takes
  // the flags of m_firstAction.
  const uint32_t action = ods.m_firstAction == 0 ? 2 : ods.m_secondAction == 0 ? 1 : 0;
  WithFlagsOf(settings.scanAction, action, structure.Field(ods.m_firstAction));
  ReadPolicyEnum(settings.scanFilter, structure.Field(ods.m_scanFilter), scan_filter_table);
  ReadPolicyValue(settings.scanUnchangedObjects, structure.Field(ods.m_scanUnchangedObjects));

  ContextScan::CompoundFilesSettings& compound = settings.compoundFilesSettings;
  // The three archive modes are read together, passing MissingArchiveOptions::ScanShallow; each
  // mode then takes the flags of its own scan switch.
  const scan::ArchiveModes modes = scan::ReadArchiveModes(ods, scan::MissingArchiveOptions::ScanShallow);
  WithFlagsOf(compound.ordinaryArchivesScanMode, modes.ordinary,
              structure.Field(ods.m_scanArchives));
  WithFlagsOf(compound.installationPackagesScanMode, modes.installationPackages,
              structure.Field(ods.m_scanInstallPackages));
  WithFlagsOf(compound.officeArchivesScanMode, modes.office,
              structure.Field(ods.m_scanOfficeFormats));
  ReadPolicyValue(compound.scanEmailFormats, structure.Field(ods.m_scanEmailFormats));
  ReadPolicyValue(compound.scanPasswordProtectedFiles, structure.Field(ods.m_scanPasswordProtected));
  ReadPolicyValue(compound.sizeLimits.enabled, structure.Field(ods.m_sizeLimitOn));
  ReadPolicyValue(compound.sizeLimits.maxFileSize, structure.Field(ods.m_sizeLimit));
  ReadPolicyValue(settings.timeLimits.enabled, structure.Field(ods.m_timeLimitOn));
  ReadPolicyValue(settings.timeLimits.maxTime, structure.Field(ods.m_timeLimit));

  // The level reads through the table even with the analysis off, so an unknown level fails.
  ReadPolicyEnum(settings.heuristicOnlyLevel, structure.Field(ods.m_heuristicLevel), heuristic_level_table);
  // With m_heuristicOn set, heuristicLevel repeats the level just read. With it clear,
  // heuristicLevel is 0 whatever m_heuristicLevel holds. Either way the flags come from
  // m_heuristicOn.
  WithFlagsOf(settings.heuristicLevel,
              ods.m_heuristicOn != 0 ? settings.heuristicOnlyLevel.QXPOLV_Val : 0,
              structure.Field(ods.m_heuristicOn));
  ReadPolicyValue(settings.useDastrel, structure.Field(ods.m_useSteadmark));
  ReadPolicyValue(settings.usePelmor, structure.Field(ods.m_useQuickpass));
  return settings;
}

void ContextScanSettingsConverter::ApplySettings(ContextScanSettingsConverter&, const ContextScan::Settings& settings,
                                                 IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // The profile is fetched for writing so the level can go into its record as well as into its
  // cODSSettings.
  cTmProfileInfo& info = access.GetProfileForWrite(profile.name);
  cODSSettings& ods = CheckedSettings<cODSSettings>(info, {source_file, write_settings_line});
  cTmProfileSettings& record = info.m_settings;
  {
    // This context is confined to the block, so it has ended before the context over ods is
    // opened.
    tq_qor::StructContext<cTmProfileSettings> recordStructure(record);
    // The level is the one MatchLevel picks from level_presets for the current values, carrying
    // the flags of scanFilter.
    WritePolicyValue(recordStructure.Field(record.m_level),
                     scan::ValueWithFlags(scan::MatchLevel(LevelValuesOf(settings), level_presets), settings.scanFilter));
  }

  tq_qor::StructContext<cODSSettings> structure(ods);
  WritePolicyValue(structure.Field(ods.m_forceAdvancedDisinfection), settings.forceAdvancedDisinfection);
  // Values of 3 and more leave both action flags off, which reads back as 2.
  const uint32_t action = static_cast<uint32_t>(settings.scanAction.QXPOLV_Val);
  // Action 0 sets both action flags and the delete-compound flag, 1 sets only the first, and 2
  // sets none; all three take scanAction's flags.
  WritePolicyValue(structure.Field(ods.m_firstAction),
                   scan::ValueWithFlags<qor::bool_t>(action <= 1, settings.scanAction));
  WritePolicyValue(structure.Field(ods.m_secondAction),
                   scan::ValueWithFlags<qor::bool_t>(action == 0, settings.scanAction));
  WritePolicyValue(structure.Field(ods.m_deleteCompoundFiles),
                   scan::ValueWithFlags<qor::bool_t>(action == 0, settings.scanAction));
  WritePolicyEnum(structure.Field(ods.m_scanFilter), settings.scanFilter, scan_filter_table);
  WritePolicyValue(structure.Field(ods.m_scanUnchangedObjects), settings.scanUnchangedObjects);

  const ContextScan::CompoundFilesSettings& compound = settings.compoundFilesSettings;
  // Any mode other than 0 turns on the scan of that kind; whether the scan goes deep is written
  // into the archive options below.
  const auto scanned = [](const auto& mode) {
    return scan::ValueWithFlags<qor::bool_t>(static_cast<uint32_t>(mode.QXPOLV_Val) != 0, mode);
  };
  WritePolicyValue(structure.Field(ods.m_scanInstallPackages), scanned(compound.installationPackagesScanMode));
  WritePolicyValue(structure.Field(ods.m_scanOfficeFormats), scanned(compound.officeArchivesScanMode));
  WritePolicyValue(structure.Field(ods.m_scanArchives), scanned(compound.ordinaryArchivesScanMode));

  cArchiveScanOptions* const options = ods.m_archiveOptions.get();
  // Missing archive options fail here, after the scan switches above have already been written.
  if (options == nullptr) throw qor::CheckFailedException(source_file, archive_options_line);
  // Only mode 2 marks a kind for deep checking, so modes 1 and 2 both scan but only 2 goes deep.
  const auto deep = [](const auto& mode) { return static_cast<uint32_t>(mode.QXPOLV_Val) == 2; };
  options->m_deepCheckInstallPackages = deep(compound.installationPackagesScanMode);
  options->m_deepCheckOfficeFormats = deep(compound.officeArchivesScanMode);
  options->m_deepCheckArchives = deep(compound.ordinaryArchivesScanMode);
  // The record goes back through a copy: assigning it from itself would read what it frees.
  cSerObjPtr<cArchiveScanOptions> copy;
  if (qor::failed(copy.assign(options))) throw std::bad_alloc();
  ods.m_archiveOptions = std::move(copy);
  // The archive options member takes the mandatory and lock flags of scanUnchangedObjects.
  SetPolicyFlags(structure.Field(ods.m_archiveOptions), settings.scanUnchangedObjects.QXPOLV_Mnd,
                 settings.scanUnchangedObjects.QXPOLV_ValLck);

  WritePolicyValue(structure.Field(ods.m_scanEmailFormats), compound.scanEmailFormats);
  // The email setting is written to two product fields, but only m_scanEmailFormats is read back.
  WritePolicyValue(structure.Field(ods.m_scanEmailFormatsCopy), compound.scanEmailFormats);
  WritePolicyValue(structure.Field(ods.m_scanPasswordProtected), compound.scanPasswordProtectedFiles);

  const auto& size = compound.sizeLimits;
  // The switch and the limit are assigned directly and share one flag span covering both members
  // from m_sizeLimitOn, so maxFileSize's own flags are not used.
  ods.m_sizeLimitOn = size.enabled.QXPOLV_Val ? 1 : 0;
  ods.m_sizeLimit = size.maxFileSize.QXPOLV_Val;
  structure.Field(ods.m_sizeLimitOn)
      .SetPolicyFlags(size.enabled.QXPOLV_Mnd, size.enabled.QXPOLV_ValLck, sizeof(ods.m_sizeLimitOn) + sizeof(ods.m_sizeLimit));
  const auto& time = settings.timeLimits;
  // As with the size limit, the span takes the flags of enabled, and maxTime's own flags are not
  // used.
  ods.m_timeLimitOn = time.enabled.QXPOLV_Val ? 1 : 0;
  ods.m_timeLimit = time.maxTime.QXPOLV_Val;
  structure.Field(ods.m_timeLimitOn)
      .SetPolicyFlags(time.enabled.QXPOLV_Mnd, time.enabled.QXPOLV_ValLck, sizeof(ods.m_timeLimitOn) + sizeof(ods.m_timeLimit));

  // Any nonzero heuristicLevel turns both analysis switches on, with heuristicLevel's flags; level
  // 0 turns both off.
  const auto analysis = scan::ValueWithFlags<qor::bool_t>(static_cast<uint32_t>(settings.heuristicLevel.QXPOLV_Val) != 0,
                                                    settings.heuristicLevel);
  WritePolicyValue(structure.Field(ods.m_heuristicOn), analysis);
  // heuristicOnlyLevel is written to both level fields even when the analysis is off, each through
  // its own table.
  WritePolicyEnum(structure.Field(ods.m_heuristicLevel), settings.heuristicOnlyLevel, heuristic_level_table);
  WritePolicyValue(structure.Field(ods.m_secondHeuristicOn), analysis);
  WritePolicyEnum(structure.Field(ods.m_secondHeuristicLevel), settings.heuristicOnlyLevel,
                  second_heuristic_level_table);
  WritePolicyValue(structure.Field(ods.m_useSteadmark), settings.useDastrel);
  WritePolicyValue(structure.Field(ods.m_useQuickpass), settings.usePelmor);
}

}  // namespace dremo_settings_compatibility::orvo
