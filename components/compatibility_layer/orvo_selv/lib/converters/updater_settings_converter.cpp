/*
 * Converts updater task settings between a product profile and the compatibility
 * Updater::Settings. The profile's settings object is either a single updater task, which fills
 * only the local mode, or a group update task with two records for the local and mobile modes. Any
 * other type throws, as does a profile with no settings object. ReadMode and WriteMode go through
 * the same three parts of a task record in the same order: sources, copying of updates, and
 * application modules. Source types go through a row table, and the approval flag is inverted in
 * both directions.
 */
#include "converters/updater_settings_converter.h"

#include <cstdint>
#include <cstring>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "qor/exception/exception.h"

namespace dremo_settings_compatibility::orvo {

namespace {

// The constants below are the locations passed to CheckFailedException: one for a missing settings
// object and one for an unknown record type, each for reading and for writing.
constexpr const char* source_file = "components/compatibility_layer/orvo_selv/lib/converters/updater_settings_converter";
constexpr int32_t read_missing_line = 124;
constexpr int32_t read_type_line = 137;
constexpr int32_t write_missing_line = 152;
constexpr int32_t write_type_line = 165;
// A source list longer than the product's list can count.
constexpr int32_t source_list_line = 171;

constexpr const char* product_type = "unsigned int";

// Each row pairs a value of one side with a value of the other. Rows such as {2, 5} show the two
// sides number differently, so a plain cast would not do.
constexpr EnumRow source_type_rows[] = {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {16, 3}, {17, 4}};
constexpr EnumTable source_types{source_type_rows, product_type,
                                 "enum dremo_settings_compatibility::orvo::Updater::UpdaterSourceType"};
// Retranslation modes cover 0 to 2.
constexpr EnumTable retranslation_modes{values_below<3>, product_type,
                                        "enum dremo_settings_compatibility::orvo::Updater::RetranslationModeType"};

using SourcePart = cStruct3044E9DE;
using CopyPart = cStruct517F70A1;
using ApplicationModulePart = cStruct6A9DB19A;

// Throws with the caller's location when the profile carries no settings object, so callers never
// see a null record.
cSerStruct& CheckedSettings(cTmProfileInfo& profile, int32_t missingLine) {
  cSerStruct* const settings = profile.m_settings.m_settingsObject.get();
  if (settings == nullptr) throw qor::CheckFailedException(source_file, missingLine);
  return *settings;
}

void ReadSource(const cStruct3C8A8EAD& element, Updater::UpdaterSource& source) {
  source.enabled = element.m_enabled != 0;
  detail::LoadText(element.m_path, source.path);
  source.type = ConvertEnum(source_types, ConversionDirection::ProductToCompatibility, element.m_type);
}

void WriteSource(const Updater::UpdaterSource& source, cStruct3C8A8EAD& element) {
  // The switch takes the byte as the compatibility side holds it.
  uint8_t enabled = 0;
  std::memcpy(&enabled, &source.enabled, sizeof enabled);
  element.m_enabled = enabled;
  detail::StoreText(source.path, element.m_path);
  element.m_type = ConvertEnum(source_types, ConversionDirection::CompatibilityToProduct, source.type);
}

// Fills one mode from one task record; for a group task it runs once per mode record.
void ReadMode(cUpdaterTaskSettings& record, Updater::PerModeSettings& mode) {
  SourcePart& source = record.m_struct3044E9DE;
  tq_qor::StructContext<SourcePart> sources(source);
  const auto list = sources.Field(source.m_sources);
  // Pre-sized to the product list's count and built with the allocator of the target list, so the
  // swap below moves storage instead of copying.
  qor::types::vector_t<Updater::UpdaterSource> read(mode.sources.QXPOLV_Val.get_allocator(),
                                                    source.m_sources.count());
  ReadProductList(read, source.m_sources, ReadSource);
  mode.sources.QXPOLV_Val.swap(read);
  // The list's flags are read from the field after the values are swapped in, so values and flags
  // come from the same field.
  detail::ReadPolicyFlags(mode.sources, list);
  ReadPolicyValue(mode.useRegion, sources.Field(source.m_useRegion));
  ReadPolicyValue(mode.region, sources.Field(source.m_region));
  ReadPolicyValue(mode.updateBases, sources.Field(source.m_updateBases));
  ReadPolicyValue(mode.useDiskIoOptimization, sources.Field(source.m_useDiskIoOptimization));
  ReadPolicyValue(mode.memoryRequeriedForDiskIoOptimization, sources.Field(source.m_diskIoOptimizationMemory));

  CopyPart& copy = record.m_struct517F70A1;
  tq_qor::StructContext<CopyPart> copies(copy);
  ReadPolicyValue(mode.copyUpdatesToFolder, copies.Field(copy.m_word48));
  ReadPolicyEnum(mode.retranslationMode, copies.Field(copy.m_word64), retranslation_modes);
  ReadPolicyValue(mode.copyUpdatesToFolderPath, copies.Field(copy.m_timeStampText));

  ApplicationModulePart& modules = record.m_struct6A9DB19A;
  tq_qor::StructContext<ApplicationModulePart> applicationModules(modules);
  ReadPolicyValue(mode.downloadUpdatesOfApplicationModules, applicationModules.Field(modules.m_word48));
  // The product stores whether updates need no approval.
  ReadPolicyValue(mode.installOnlyApprovedUpdates, applicationModules.Field(modules.m_word52));
  // Inverts the product's value: a stored true, meaning no approval is needed, reads as
  // installOnlyApprovedUpdates false.
  mode.installOnlyApprovedUpdates.QXPOLV_Val = !mode.installOnlyApprovedUpdates.QXPOLV_Val;
}

void WriteMode(const Updater::PerModeSettings& mode, cUpdaterTaskSettings& record) {
  SourcePart& source = record.m_struct3044E9DE;
  tq_qor::StructContext<SourcePart> sources(source);
  // The location goes to the check for a source list too long for the product list.
  BuildProductList(source.m_sources, mode.sources.QXPOLV_Val, WriteSource, {source_file, source_list_line});
  sources.Field(source.m_sources).SetPolicyFlags(mode.sources.QXPOLV_Mnd, mode.sources.QXPOLV_ValLck);
  WritePolicyValue(sources.Field(source.m_useRegion), mode.useRegion);
  WritePolicyValue(sources.Field(source.m_region), mode.region);
  WritePolicyValue(sources.Field(source.m_updateBases), mode.updateBases);
  WritePolicyValue(sources.Field(source.m_useDiskIoOptimization), mode.useDiskIoOptimization);
  WritePolicyValue(sources.Field(source.m_diskIoOptimizationMemory), mode.memoryRequeriedForDiskIoOptimization);

  CopyPart& copy = record.m_struct517F70A1;
  tq_qor::StructContext<CopyPart> copies(copy);
  WritePolicyValue(copies.Field(copy.m_word48), mode.copyUpdatesToFolder);
  WritePolicyEnum(copies.Field(copy.m_word64), mode.retranslationMode, retranslation_modes);
  WritePolicyValue(copies.Field(copy.m_timeStampText), mode.copyUpdatesToFolderPath);

  ApplicationModulePart& modules = record.m_struct6A9DB19A;
  tq_qor::StructContext<ApplicationModulePart> applicationModules(modules);
  WritePolicyValue(applicationModules.Field(modules.m_word48), mode.downloadUpdatesOfApplicationModules);
  // A copy keeps the mandatory and locked flags while only the value is inverted, so
  // installOnlyApprovedUpdates true is stored as false.
  PolicyValue<qor::bool_t> withoutApproval = mode.installOnlyApprovedUpdates;
  withoutApproval.QXPOLV_Val = !withoutApproval.QXPOLV_Val;
  WritePolicyValue(applicationModules.Field(modules.m_word52), withoutApproval);
}

}  // namespace

// For a single updater task only the local mode is read, and mobile keeps its defaults. A group
// task fills local from its first record and mobile from its second.
Updater::Settings UpdaterSettingsConverter::GetSettings(UpdaterSettingsConverter&, IProfileSettingsAccess& access,
                                                        const ProfileInfo& profile) {
  cSerStruct& product = CheckedSettings(access[profile.name], read_missing_line);
  Updater::Settings settings;
  if (product.IsBasedOn(cUpdaterTaskSettings::ser_id)) {
    ReadMode(static_cast<cUpdaterTaskSettings&>(product), settings.local);
  } else if (product.IsBasedOn(cGroupUpdateTaskSettings::ser_id)) {
    auto& modes = static_cast<cGroupUpdateTaskSettings&>(product);
    ReadMode(modes.m_firstUpdateSettings, settings.local);
    ReadMode(modes.m_secondUpdateSettings, settings.mobile);
  } else {
    throw qor::CheckFailedException(source_file, read_type_line);
  }
  return settings;
}

// A single updater task receives only settings.local, and settings.mobile is not written anywhere.
// A group task receives both modes, in the same record order as reading.
void UpdaterSettingsConverter::ApplySettings(UpdaterSettingsConverter&, const Updater::Settings& settings,
                                             IProfileSettingsAccess& access, const qor::string8_t& profileName) {
  cSerStruct& product = CheckedSettings(access.GetProfileForWrite(profileName), write_missing_line);
  if (product.IsBasedOn(cUpdaterTaskSettings::ser_id)) {
    WriteMode(settings.local, static_cast<cUpdaterTaskSettings&>(product));
  } else if (product.IsBasedOn(cGroupUpdateTaskSettings::ser_id)) {
    auto& modes = static_cast<cGroupUpdateTaskSettings&>(product);
    WriteMode(settings.local, modes.m_firstUpdateSettings);
    WriteMode(settings.mobile, modes.m_secondUpdateSettings);
  } else {
    throw qor::CheckFailedException(source_file, write_type_line);
  }
}

}  // namespace dremo_settings_compatibility::orvo
