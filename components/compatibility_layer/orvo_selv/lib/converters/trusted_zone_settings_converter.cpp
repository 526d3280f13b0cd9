/*
 * Moves exclusion settings between three product profiles and one compatibility
 * ExclusionsSettings::Settings. GetSettings and ApplySettings each check that a profile exists
 * before touching it. The trusted zone record feeds threat types, scan exclusions, trusted
 * applications and their groups. The application manager feeds certificate storage, and the
 * product profile feeds the EDR rule lists. The product keeps separate group lists for exclusions
 * and for trusted applications, while the compatibility side has one pair. Reading therefore
 * merges them on a private copy; writing sends both compatibility lists to both product lists and
 * then filters each to the groups its records use. The threats table drives threat bits the same
 * way in both directions.
 */
#include "converters/trusted_zone_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "converters/edr_exclusion_conversion.h"
#include "converters/exclusion_conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using namespace ExclusionsSettings;

// With lists_line, the location the list helpers report when one of their checks fails.
constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/trusted_zone_settings_converter";
constexpr int32_t lists_line = 60;

// Profile names looked up through IProfileSettingsAccess; each part of the settings is handled
// only if its profile exists.
constexpr char trusted_zone_profile[] = "TrustedZoneTask";
constexpr char application_manager_profile[] = "ApplicationManager";
constexpr char product_profile[] = "Product";

// The descriptor's names of the two group lists of the scan exclusions, whose bits carry the
// flags of the exclusion lists.
constexpr char exclusion_groups_field[] = "exclusionGroups";
constexpr char local_exclusion_groups_field[] = "localExclusionGroups";

// The threat types, in the order they are read and written.
struct Threat {
  // Pointer to the compatibility member and the mask it maps to in m_threatTypes, so one loop
  // covers every threat in both directions.
  PolicyValue<qor::bool_t> ThreatsSettings::*value;
  uint32_t bit;
};
// Each entry pairs a member with its bit: adware reads and writes mask 8, other mask 32. Changing
// a bit here changes both directions together.
constexpr Threat threats[] = {
    {&ThreatsSettings::trojans, 2},     {&ThreatsSettings::virusesAndWorms, 1}, {&ThreatsSettings::maliciousTools, 4},
    {&ThreatsSettings::adware, 8},      {&ThreatsSettings::autoDialers, 16},    {&ThreatsSettings::other, 32},
};
// Both flags live in m_packedObjects, so a stored 3 reads as packedFiles and multiPackedFiles both
// set, and 2 as only multiPackedFiles.
constexpr uint32_t packed_files = 1;
constexpr uint32_t multi_packed_files = 2;

using TrustedZone = tq_qor::StructContext<cTrustedZoneTaskSettings>;

// Each flag is true if either list has it: locked scan exclusions with unlocked trusted
// applications give a locked group list.
template <typename T>
void OrFlags(PolicyValue<T>& groups, const auto& first, const auto& second) {
  groups.QXPOLV_Mnd = first.QXPOLV_Mnd || second.QXPOLV_Mnd;
  groups.QXPOLV_ValLck = first.QXPOLV_ValLck || second.QXPOLV_ValLck;
}

// The compatibility side has one exclusion group list where the product has two, so this reader
// works on the merged copy.
void ReadTrustedZone(const cTrustedZoneTaskSettings& stored, ThreatsSettings& threatsOut,
                     ScanExclusionsAndTrustedZoneSettings& out) {
  const qor::source_location_t check{source_file, lists_line};
  // Works on a copy because MergeExclusionGroups changes the group vectors, and the stored record
  // is const and must stay as it is.
  cTrustedZoneTaskSettings copy(stored);
  TrustedZone zone(copy);
  // Both flags come from the same field with different masks, so they share its mandatory and
  // locked flags.
  ReadPolicyFlag(threatsOut.packedFiles, zone.Field(copy.m_packedObjects), packed_files);
  ReadPolicyFlag(threatsOut.multiPackedFiles, zone.Field(copy.m_packedObjects), multi_packed_files);
  for (const Threat& threat : threats)
    ReadPolicyFlag(threatsOut.*threat.value, zone.Field(copy.m_threatTypes), threat.bit);

  ReadExclusionPolicyList(out.scanExclusions, zone.Field(copy.m_scanExclusions), false, tq_qor::ToQorScanExclusion);
  ReadPolicyValue(out.allowUseLocalScanExclusions, zone.Field(copy.m_allowLocalScanExclusions));
  // The allow flag is read first because its value is passed to the call for the local list; the
  // other lists pass false here.
  ReadExclusionPolicyList(out.localScanExclusions, zone.Field(copy.m_localScanExclusions),
                          !out.allowUseLocalScanExclusions.QXPOLV_Val, tq_qor::ToQorScanExclusion);
  ReadPolicyValue(out.allowUseTrustedApps, zone.Field(copy.m_allowTrustedApps));
  ReadExclusionPolicyList(out.trustedApplications, zone.Field(copy.m_trustedApps), false,
                          tq_qor::ToQorTrustedApplication);
  ReadPolicyValue(out.allowUseLocalTrustedApps, zone.Field(copy.m_allowLocalTrustedApps));
  ReadExclusionPolicyList(out.localTrustedApplications, zone.Field(copy.m_localTrustedApps),
                          !out.allowUseLocalTrustedApps.QXPOLV_Val, tq_qor::ToQorTrustedApplication);

  // Must run before the group lists are read, because only the scan exclusion group fields are
  // read afterwards and they must already hold the trusted application groups.
  MergeExclusionGroups(copy.m_scanExclusionGroups, copy.m_trustedAppGroups, check);
  MergeExclusionGroups(copy.m_localScanExclusionGroups, copy.m_localTrustedAppGroups, check);
  ReadExclusionPolicyList(out.exclusionGroups, zone.Field(copy.m_scanExclusionGroups), false,
                          tq_qor::ToQorExclusionGroup);
  ReadExclusionPolicyList(out.localExclusionGroups, zone.Field(copy.m_localScanExclusionGroups), false,
                          tq_qor::ToQorExclusionGroup);
  // Runs after all four record lists are read and replaces the group flags read just above with
  // the OR of the two record lists the groups serve.
  OrFlags(out.exclusionGroups, out.scanExclusions, out.trustedApplications);
  OrFlags(out.localExclusionGroups, out.localScanExclusions, out.localTrustedApplications);
}

// The bits of the field the product's descriptor names, from the flags of a record list.
template <typename T>
void SetNamedFieldFlags(cTrustedZoneTaskSettings& zone, const char* name, const PolicyValue<T>& list) {
  // The group fields are found by descriptor name, and their bits in the record's locked and
  // mandatory masks are set from the list's flags.
  const uint32_t field = zone.FindFieldIndexByName(name);
  zone.m_lockedMask.Set(field, list.QXPOLV_ValLck);
  zone.m_mandatoryMask.Set(field, list.QXPOLV_Mnd);
}

// The order matters: each group list is written before FilterReferencedGroups runs, and it is
// filtered against record lists that were already written.
void WriteTrustedZone(const ThreatsSettings& threatsIn, const ScanExclusionsAndTrustedZoneSettings& in,
                      cTrustedZoneTaskSettings& stored) {
  const qor::source_location_t check{source_file, lists_line};
  TrustedZone zone(stored);
  // Each threat writes its own bit and flags into m_threatTypes, leaving other bits to
  // WritePolicyFlag.
  for (const Threat& threat : threats)
    WritePolicyFlag(zone.Field(stored.m_threatTypes), threatsIn.*threat.value, threat.bit);
  // The whole field is rebuilt from the two values, so packedFiles true with multiPackedFiles
  // false stores 1. The field's mandatory and locked flags follow packedFiles.
  stored.m_packedObjects = (threatsIn.packedFiles.QXPOLV_Val ? packed_files : 0) |
                           (threatsIn.multiPackedFiles.QXPOLV_Val ? multi_packed_files : 0);
  zone.Field(stored.m_packedObjects)
      .SetPolicyFlags(threatsIn.packedFiles.QXPOLV_Mnd, threatsIn.packedFiles.QXPOLV_ValLck);

  WriteExclusionPolicyList(zone.Field(stored.m_scanExclusions), in.scanExclusions, false,
                           tq_qor::ToTollenScanExclusion, check);
  WritePolicyValue(zone.Field(stored.m_allowLocalScanExclusions), in.allowUseLocalScanExclusions);
  WriteExclusionPolicyList(zone.Field(stored.m_localScanExclusions), in.localScanExclusions,
                           !in.allowUseLocalScanExclusions.QXPOLV_Val, tq_qor::ToTollenScanExclusion, check);
  // Both compatibility group lists go in whole; FilterReferencedGroups below then trims each to
  // the groups its exclusion list refers to.
  WriteExclusionPolicyList(zone.Field(stored.m_scanExclusionGroups), in.exclusionGroups, false,
                           tq_qor::ToTollenExclusionGroup, check);
  WriteExclusionPolicyList(zone.Field(stored.m_localScanExclusionGroups), in.localExclusionGroups, false,
                           tq_qor::ToTollenExclusionGroup, check);
  FilterReferencedGroups(stored.m_scanExclusions, stored.m_scanExclusionGroups, check);
  FilterReferencedGroups(stored.m_localScanExclusions, stored.m_localScanExclusionGroups, check);
  // Sets the group field masks from the scan exclusion lists. The calls after the trusted
  // applications below use the same names, so those bits end up holding the trusted applications'
  // flags.
  SetNamedFieldFlags(stored, exclusion_groups_field, in.scanExclusions);
  SetNamedFieldFlags(stored, local_exclusion_groups_field, in.localScanExclusions);

  WriteExclusionPolicyList(zone.Field(stored.m_trustedApps), in.trustedApplications, false,
                           tq_qor::ToTollenTrustedApplication, check);
  WritePolicyValue(zone.Field(stored.m_allowTrustedApps), in.allowUseTrustedApps);
  WriteExclusionPolicyList(zone.Field(stored.m_localTrustedApps), in.localTrustedApplications,
                           !in.allowUseLocalTrustedApps.QXPOLV_Val, tq_qor::ToTollenTrustedApplication, check);
  WritePolicyValue(zone.Field(stored.m_allowLocalTrustedApps), in.allowUseLocalTrustedApps);
  // The same compatibility group lists are written a second time, here into the trusted
  // application group fields, since the product keeps the two apart.
  WriteExclusionPolicyList(zone.Field(stored.m_trustedAppGroups), in.exclusionGroups, false,
                           tq_qor::ToTollenExclusionGroup, check);
  WriteExclusionPolicyList(zone.Field(stored.m_localTrustedAppGroups), in.localExclusionGroups, false,
                           tq_qor::ToTollenExclusionGroup, check);
  FilterReferencedGroups(stored.m_trustedApps, stored.m_trustedAppGroups, check);
  FilterReferencedGroups(stored.m_localTrustedApps, stored.m_localTrustedAppGroups, check);
  SetNamedFieldFlags(stored, exclusion_groups_field, in.trustedApplications);
  SetNamedFieldFlags(stored, local_exclusion_groups_field, in.localTrustedApplications);
}

// A rule list with the flags of its member in the masks of the record that holds it.
template <typename Compat, typename S, typename Product>
void ReadRules(PolicyValue<qor::types::vector_t<Compat>>& out, const tq_qor::FieldRef<S, cVector<Product>>& field) {
  // Built with the allocator of the output vector and swapped in, so the old list is dropped
  // without copying the new one.
  auto rules = ReadRuleList(field.value(), out.QXPOLV_Val.get_allocator());
  out.QXPOLV_Val.swap(rules);
  detail::ReadPolicyFlags(out, field);
}
// Writes the rule list and then gives the field the mandatory and locked flags of the
// compatibility list.
template <typename Compat, typename S, typename Product>
void WriteRules(const tq_qor::FieldRef<S, cVector<Product>>& field, const PolicyValue<qor::types::vector_t<Compat>>& in) {
  WriteRuleList(field.value(), in.QXPOLV_Val, {source_file, lists_line});
  field.SetPolicyFlags(in.QXPOLV_Mnd, in.QXPOLV_ValLck);
}

// The ten rule lists share the masks of cEdrExclusions. Process rules are a nested record with
// their own masks, so they get a separate context.
void ReadEdrExclusions(cEdrExclusions& stored, EDRExclusionsSettings& out) {
  tq_qor::StructContext<cEdrExclusions> record(stored);
  ReadRules(out.fileRules, record.Field(stored.m_fileRules));
  ReadRules(out.networkCommunicationRules, record.Field(stored.m_networkCommunicationRules));
  ReadRules(out.dnsLookupRules, record.Field(stored.m_dnsLookupRules));
  ReadRules(out.deviceRules, record.Field(stored.m_deviceRules));
  ReadRules(out.namedPipeRules, record.Field(stored.m_namedPipeRules));
  ReadRules(out.ldapSearchRules, record.Field(stored.m_ldapSearchRules));
  ReadRules(out.processAccessRules, record.Field(stored.m_processAccessRules));
  ReadRules(out.wmiQueryRules, record.Field(stored.m_wmiQueryRules));
  ReadRules(out.codeInjectionRules, record.Field(stored.m_codeInjectionRules));
  ReadRules(out.registryChangeRules, record.Field(stored.m_registryChangeRules));
  // The context must wrap the nested record, not the outer one, for the flags of its two fields to
  // land in the right masks.
  tq_qor::StructContext<cEdrProcessRules> processRules(stored.m_processRules);
  ReadPolicyValue(out.processRules.optimizeTelemetry, processRules.Field(stored.m_processRules.m_optimizeTelemetry));
  ReadRules(out.processRules.rules, processRules.Field(stored.m_processRules.m_rules));
}

// Mirrors ReadEdrExclusions field by field, including the separate context for the nested process
// rules.
void WriteEdrExclusions(const EDRExclusionsSettings& in, cEdrExclusions& stored) {
  tq_qor::StructContext<cEdrExclusions> record(stored);
  WriteRules(record.Field(stored.m_networkCommunicationRules), in.networkCommunicationRules);
  WriteRules(record.Field(stored.m_fileRules), in.fileRules);
  WriteRules(record.Field(stored.m_dnsLookupRules), in.dnsLookupRules);
  WriteRules(record.Field(stored.m_deviceRules), in.deviceRules);
  WriteRules(record.Field(stored.m_namedPipeRules), in.namedPipeRules);
  WriteRules(record.Field(stored.m_ldapSearchRules), in.ldapSearchRules);
  WriteRules(record.Field(stored.m_processAccessRules), in.processAccessRules);
  WriteRules(record.Field(stored.m_wmiQueryRules), in.wmiQueryRules);
  WriteRules(record.Field(stored.m_codeInjectionRules), in.codeInjectionRules);
  WriteRules(record.Field(stored.m_registryChangeRules), in.registryChangeRules);
  tq_qor::StructContext<cEdrProcessRules> processRules(stored.m_processRules);
  WritePolicyValue(processRules.Field(stored.m_processRules.m_optimizeTelemetry), in.processRules.optimizeTelemetry);
  WriteRules(processRules.Field(stored.m_processRules.m_rules), in.processRules.rules);
}

}  // namespace

// The converter argument is not used. Any profile that does not exist leaves its part of the
// settings at the default-constructed values.
ExclusionsSettings::Settings TrustedZoneSettingsConverter::GetSettings(TrustedZoneSettingsConverter&,
                                                                       IProfileSettingsAccess& access) {
  ExclusionsSettings::Settings settings;
  ScanExclusionsAndTrustedZoneSettings& zone = settings.scanExclusionsAndTrustedZone;
  const qor::string8_t trustedZone(trusted_zone_profile), applicationManager(application_manager_profile),
      product(product_profile);
  if (access.IsProfileExist(trustedZone))
    ReadTrustedZone(compatibility_layer::GetSettings<cTrustedZoneTaskSettings>(access, trustedZone), settings.threats,
                    zone);
  if (access.IsProfileExist(applicationManager)) {
    auto& manager = compatibility_layer::GetSettings<cAppManagerSettings>(access, applicationManager);
    tq_qor::StructContext<cAppManagerSettings> record(manager);
    ReadPolicyValue(zone.certificateStorage.use, record.Field(manager.m_useCertificateStorage));
    ReadPolicyValue(zone.certificateStorage.name, record.Field(manager.m_certificateStorageName));
  }
  if (access.IsProfileExist(product))
    ReadEdrExclusions(compatibility_layer::GetSettings<cProductSettings>(access, product).m_edrExclusions,
                      zone.edrExclusionsSettings);
  return settings;
}

// Uses GetSettingsForWrite only for profiles that exist, so a missing profile is never created or
// written.
void TrustedZoneSettingsConverter::ApplySettings(TrustedZoneSettingsConverter&,
                                                 const ExclusionsSettings::Settings& settings,
                                                 IProfileSettingsAccess& access) {
  const ScanExclusionsAndTrustedZoneSettings& zone = settings.scanExclusionsAndTrustedZone;
  const qor::string8_t trustedZone(trusted_zone_profile), applicationManager(application_manager_profile),
      product(product_profile);
  if (access.IsProfileExist(trustedZone))
    WriteTrustedZone(settings.threats, zone,
                     compatibility_layer::GetSettingsForWrite<cTrustedZoneTaskSettings>(access, trustedZone));
  if (access.IsProfileExist(applicationManager)) {
    auto& manager = compatibility_layer::GetSettingsForWrite<cAppManagerSettings>(access, applicationManager);
    tq_qor::StructContext<cAppManagerSettings> record(manager);
    WritePolicyValue(record.Field(manager.m_useCertificateStorage), zone.certificateStorage.use);
    WritePolicyValue(record.Field(manager.m_certificateStorageName), zone.certificateStorage.name);
  }
  if (access.IsProfileExist(product))
    WriteEdrExclusions(zone.edrExclusionsSettings,
                       compatibility_layer::GetSettingsForWrite<cProductSettings>(access, product).m_edrExclusions);
}

}  // namespace dremo_settings_compatibility::orvo
