/*
 * Converts the AMSI profile between the profile record and AMSI::Settings. FindProfile resolves
 * the record and its cAmsiSettings together, and both methods stop early when it finds neither, so
 * a missing profile reads as defaults and is never written. Enums pass through fixed EnumTable
 * rows. The archive size limit is kept as a raw on-switch plus a megabyte count under one set of
 * policy flags. On write, the record's level is also derived by matching the six scan values
 * against level_presets.
 */
#include "converters/amsi_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/scan_settings_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using compatibility_layer::detail::CheckedSettings;

constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/amsi_settings_converter";
constexpr int32_t settings_type_line = 30;

// Each row pairs the same number on both sides, so work modes 1 to 3 and actions 0 and 1 pass
// through unchanged.
constexpr EnumRow work_mode_rows[] = {{1, 1}, {2, 2}, {3, 3}};
constexpr EnumTable work_mode_table = {work_mode_rows,
                                       "class qor::enum_value_t<enum product::amsi::WorkMode::Enum,unsigned int,0>",
                                       "enum dremo_settings_compatibility::orvo::AMSI::WorkMode"};
constexpr EnumRow action_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable action_table = {action_rows,
                                    "class qor::enum_value_t<enum product::amsi::Action::Enum,unsigned int,0>",
                                    "enum dremo_settings_compatibility::orvo::AMSI::ActionType"};

// The six scan values compared against level_presets. The defaulted equality compares every field,
// in declaration order.
struct LevelValues {
  bool scanArchives;
  bool scanInstallPackages;
  bool scanOfficeFiles;
  bool doNotUnpackArchivesWhenBig;
  int32_t doNotUnpackArchivesWhenBiggerThanMb;
  bool useSteadmark;
  bool operator==(const LevelValues&) const = default;
};

// Tags 0, 3 and 2 with their values. For example, office files scanned, archives and packages not
// scanned, the limit on at 8 MB and useSteadmark on together equal the first row, tag 0.
constexpr scan::LevelPreset<LevelValues> level_presets[] = {
    {0, {false, false, true, true, 8, true}},
    {3, {true, true, true, false, 8, false}},
    {2, {false, false, false, true, 8, true}},
};

// The profile record and its AMSI settings, or nothing when either is missing. Settings of
// another type are refused rather than read or written as AMSI settings.
struct AmsiProfile {
  cTmProfileSettings* record = nullptr;
  cAmsiSettings* settings = nullptr;
};

// forWriting picks GetProfileForWrite over the read-only lookup. A missing profile or a null
// settings object gives both pointers null. Otherwise CheckedSettings checks the settings type
// before the pointers are returned.
AmsiProfile FindProfile(IProfileSettingsAccess& access, const qor::string8_t& name, bool forWriting) {
  if (!access.IsProfileExist(name)) return {};
  cTmProfileInfo& profile = forWriting ? access.GetProfileForWrite(name) : access[name];
  if (!profile.m_settings.m_settingsObject) return {};
  return {&profile.m_settings, &CheckedSettings<cAmsiSettings>(profile, {source_file, settings_type_line})};
}

}  // namespace

AMSI::Settings AmsiSettingsConverter::GetSettings(AmsiSettingsConverter&, IProfileSettingsAccess& access,
                                                  const ProfileInfo& profile) {
  AMSI::Settings settings;
  const AmsiProfile found = FindProfile(access, profile.name, false);
  if (found.settings == nullptr) return settings;

  tq_qor::StructContext<cTmProfileSettings> record(*found.record);
  ReadPolicyValue(settings.enabled, record.Field(found.record->m_enabled));

  cAmsiSettings& amsi = *found.settings;
  tq_qor::StructContext<cAmsiSettings> structure(amsi);
  ReadPolicyEnum(settings.workMode, structure.Field(amsi.m_workMode), work_mode_table);
  ReadPolicyEnum(settings.action, structure.Field(amsi.m_action), action_table);
  ReadPolicyValue(settings.scanArchives, structure.Field(amsi.m_scanArchives));
  ReadPolicyValue(settings.scanInstallPackages, structure.Field(amsi.m_scanInstallPackages));
  ReadPolicyValue(settings.scanOfficeFiles, structure.Field(amsi.m_scanOfficeFormats));
  ReadPolicyValue(settings.doNotUnpackArchivesWhenBig, structure.Field(amsi.m_sizeLimitOn));
  // m_sizeLimit is read as a raw field and given the mandatory and locked flags already read for
  // the on-switch.
  settings.doNotUnpackArchivesWhenBiggerThanMb =
      scan::ValueWithFlags(amsi.m_sizeLimit, settings.doNotUnpackArchivesWhenBig);
  ReadPolicyValue(settings.useDastrel, structure.Field(amsi.m_useSteadmark));
  return settings;
}

void AmsiSettingsConverter::ApplySettings(AmsiSettingsConverter&, const AMSI::Settings& settings,
                                          IProfileSettingsAccess& access, const ProfileInfo& profile) {
  const AmsiProfile found = FindProfile(access, profile.name, true);
  if (found.settings == nullptr) return;

  tq_qor::StructContext<cTmProfileSettings> record(*found.record);
  WritePolicyValue(record.Field(found.record->m_enabled), settings.enabled);
  // Listed in the field order of LevelValues so the aggregate lines up with the presets.
  const LevelValues values = {settings.scanArchives.QXPOLV_Val,
                              settings.scanInstallPackages.QXPOLV_Val,
                              settings.scanOfficeFiles.QXPOLV_Val,
                              settings.doNotUnpackArchivesWhenBig.QXPOLV_Val,
                              settings.doNotUnpackArchivesWhenBiggerThanMb.QXPOLV_Val,
                              settings.useDastrel.QXPOLV_Val};
  // The level number stored on the record carries the flags of scanArchives.
  WritePolicyValue(record.Field(found.record->m_level),
                   scan::ValueWithFlags(scan::MatchLevel(values, level_presets), settings.scanArchives));

  cAmsiSettings& amsi = *found.settings;
  tq_qor::StructContext<cAmsiSettings> structure(amsi);
  WritePolicyEnum(structure.Field(amsi.m_workMode), settings.workMode, work_mode_table);
  WritePolicyEnum(structure.Field(amsi.m_action), settings.action, action_table);
  WritePolicyValue(structure.Field(amsi.m_scanArchives), settings.scanArchives);
  WritePolicyValue(structure.Field(amsi.m_scanInstallPackages), settings.scanInstallPackages);
  WritePolicyValue(structure.Field(amsi.m_scanOfficeFormats), settings.scanOfficeFiles);
  const auto& big = settings.doNotUnpackArchivesWhenBig;
  // Both size fields are assigned directly, and their policy flags are set once below.
  amsi.m_sizeLimitOn = big.QXPOLV_Val ? 1 : 0;
  amsi.m_sizeLimit = settings.doNotUnpackArchivesWhenBiggerThanMb.QXPOLV_Val;
  // The flag span covers the sizes of both the switch and the limit, so the limit shares the
  // switch's mandatory and locked flags.
  structure.Field(amsi.m_sizeLimitOn)
      .SetPolicyFlags(big.QXPOLV_Mnd, big.QXPOLV_ValLck, sizeof(amsi.m_sizeLimitOn) + sizeof(amsi.m_sizeLimit));
  WritePolicyValue(structure.Field(amsi.m_useSteadmark), settings.useDastrel);
}

}  // namespace dremo_settings_compatibility::orvo
