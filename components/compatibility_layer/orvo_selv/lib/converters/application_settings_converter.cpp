/*
 * Translates the general application settings between the compatibility Settings structure and the
 * stored product settings, in both directions. GetSettings opens the "Product" profile, and opens
 * "TrustedZoneTask" only when that profile exists, then fills each group of Settings through a
 * Read helper. ApplySettings opens the same profiles for writing and calls the matching Write
 * helpers. Most helpers work through one ProductContext built over the product structure, whose
 * Field references carry each value's policy flags. Nested records such as warnings, quarantine
 * and incidents get a StructContext of their own. Records without masks have their flags read from
 * their first field and shared across their members, and on write one set of flags is set over the
 * whole record.
 */
#include "converters/application_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/product_list.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tollen/results.h"
#include "converters/application_settings_groups.h"

namespace dremo_settings_compatibility::orvo {

namespace {

using namespace ApplicationSettings;
using application_settings::ProductContext;
using application_settings::source_file;

// Location values paired with source_file for the profile lookups in GetSettings and ApplySettings
// and for BuildProductList in WriteIncidents; each call site has its own value.
constexpr int32_t read_product_line = 374;
constexpr int32_t read_trusted_zone_line = 389;
constexpr int32_t write_product_line = 695;
constexpr int32_t write_trusted_zone_line = 706;
constexpr int32_t incidents_line = 860;

// Profile names, turned into qor::string8_t at the start of GetSettings and ApplySettings; the
// product profile is always opened, the trusted-zone profile only after IsProfileExist confirms
// it.
constexpr char product_profile[] = "Product";
constexpr char trusted_zone_profile[] = "TrustedZoneTask";

// Shared by ReadCompatibilityStatus and WriteCompatibilityStatus for both status fields; the two
// strings name the product type and the compatibility enum type that values are converted between.
constexpr EnumTable compatibility_status_table = {
    values_below<3>, "unsigned int", "enum dremo_settings_compatibility::orvo::ApplicationSettings::HsdpStatus"};
// The product's scan action 1 has no compatibility value, and the compatibility value 3 no
// product action.
constexpr EnumRow drive_scan_mode_rows[] = {{0, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 5}};
// Each row pairs a product action with a compatibility value, so reading product action 2 gives
// compatibility value 1 and writing 1 gives back 2, while 0, 4 and 5 map to themselves.
constexpr EnumTable drive_scan_mode_table = {
    drive_scan_mode_rows, "enum enDriveScanMode",
    "enum dremo_settings_compatibility::orvo::ApplicationSettings::DriveScanMode"};

// The structure argument is the ProductContext built over this same product, so each Field lookup
// finds the flags of the member passed to it.
void ReadOperatingModeAndSelfDefense(Settings& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyValue(out.operatingMode.runAtSystemStartup, structure.Field(product.m_runAtStartup));
  SelfDefense& selfDefense = out.selfDefense;
  ReadPolicyValue(selfDefense.enableSelfDefence, structure.Field(product.m_selfDefense));
  ReadPolicyValue(selfDefense.undefendSystemProcesses, structure.Field(product.m_undefendSystemProcesses));
  ReadPolicyValue(selfDefense.enableExternalManagement, structure.Field(product.m_externalManagement));
  // Remote administration tools never get access, whatever the product holds.
  detail::ReadPolicyFlags(selfDefense.allowAccessForRemoteAdminTools,
                          structure.Field(product.m_remoteAdministrationToolsAccess));
  // The helper above supplies only the flags; the value is then pinned to false, so the stored
  // word never reaches the settings.
  selfDefense.allowAccessForRemoteAdminTools.QXPOLV_Val = false;
  ReadPolicyValue(selfDefense.enableSecureDesktop, structure.Field(product.m_secureDesktopOn));
}

// Mirror of ReadOperatingModeAndSelfDefense, writing each value and its flags into the structure
// that ProductContext wraps.
void WriteOperatingModeAndSelfDefense(ProductContext& structure, const Settings& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_runAtStartup), in.operatingMode.runAtSystemStartup);
  const SelfDefense& selfDefense = in.selfDefense;
  WritePolicyValue(structure.Field(product.m_selfDefense), selfDefense.enableSelfDefence);
  WritePolicyValue(structure.Field(product.m_undefendSystemProcesses), selfDefense.undefendSystemProcesses);
  WritePolicyValue(structure.Field(product.m_externalManagement), selfDefense.enableExternalManagement);
  // The stored word is cleared on every write, which matches the read that always reports false;
  // only the flags of allowAccessForRemoteAdminTools reach the product.
  product.m_remoteAdministrationToolsAccess = 0;
  structure.Field(product.m_remoteAdministrationToolsAccess)
      .SetPolicyFlags(selfDefense.allowAccessForRemoteAdminTools.QXPOLV_Mnd,
                      selfDefense.allowAccessForRemoteAdminTools.QXPOLV_ValLck);
  WritePolicyValue(structure.Field(product.m_secureDesktopOn), selfDefense.enableSecureDesktop);
}

// The battery-safe pair's second word is the product's own: it is never touched.
void ReadBatterySafeMode(PolicyValue<qor::bool_t>& out, cProductSettings& product, ProductContext& structure) {
  // Value and flags both come from the first word of the pair.
  ReadPolicyValue(out, structure.Field(product.m_batterySafeModeOn));
}
void WriteBatterySafeMode(ProductContext& structure, const PolicyValue<qor::bool_t>& in) {
  cProductSettings& product = structure.structure();
  // Only the first word gets the value, 1 or 0, set directly rather than through WritePolicyValue.
  product.m_batterySafeModeOn = in.QXPOLV_Val ? 1 : 0;
  // The span of 2 * 4 = 8 bytes reaches over both words, so the pair shares one set of flags while
  // the second word's value stays as it was.
  structure.Field(product.m_batterySafeModeOn).SetPolicyFlags(in.QXPOLV_Mnd, in.QXPOLV_ValLck, 2 * sizeof(uint32_t));
}

// The dump and sensitive-files switches go to debugInformation; the folders and tracing options go
// to the additional debug group, one product field each.
void ReadDebugInformation(Settings& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyValue(out.debugInformation.enableDumpWriting, structure.Field(product.m_dumpWritingOn));
  ReadPolicyValue(out.debugInformation.enableSensitiveFilesProtection,
                  structure.Field(product.m_sensitiveFilesProtectionOn));
  AdditionalOrvoDebugInformation& debug = out.additionalOrvoDebugInformation;
  ReadPolicyValue(debug.dumpFolder, structure.Field(product.m_dumpFolder));
  ReadPolicyValue(debug.enableFileTracing, structure.Field(product.m_fileTracingOn));
  ReadPolicyValue(debug.traceFolder, structure.Field(product.m_traceFolder));
  ReadPolicyValue(debug.traceFileMaxLevel, structure.Field(product.m_traceFileMaxLevel));
  ReadPolicyValue(debug.traceRotatedEnable, structure.Field(product.m_rotatedTracingOn));
  ReadPolicyValue(debug.traceRotatedFileSizeMb, structure.Field(product.m_rotatedTraceFileSize));
  ReadPolicyValue(debug.traceRotatedFileCount, structure.Field(product.m_rotatedTraceFileCount));
}

// Writes back the same product fields that ReadDebugInformation reads, setting value and flags for
// each field.
void WriteDebugInformation(ProductContext& structure, const Settings& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_dumpWritingOn), in.debugInformation.enableDumpWriting);
  WritePolicyValue(structure.Field(product.m_sensitiveFilesProtectionOn),
                   in.debugInformation.enableSensitiveFilesProtection);
  const AdditionalOrvoDebugInformation& debug = in.additionalOrvoDebugInformation;
  WritePolicyValue(structure.Field(product.m_dumpFolder), debug.dumpFolder);
  WritePolicyValue(structure.Field(product.m_fileTracingOn), debug.enableFileTracing);
  WritePolicyValue(structure.Field(product.m_traceFolder), debug.traceFolder);
  WritePolicyValue(structure.Field(product.m_traceFileMaxLevel), debug.traceFileMaxLevel);
  WritePolicyValue(structure.Field(product.m_rotatedTracingOn), debug.traceRotatedEnable);
  WritePolicyValue(structure.Field(product.m_rotatedTraceFileSize), debug.traceRotatedFileSizeMb);
  WritePolicyValue(structure.Field(product.m_rotatedTraceFileCount), debug.traceRotatedFileCount);
}

// The local interface switch is held three times; any copy turns it on.
void ReadUserInteraction(UserInteraction& out, cProductSettings& product, ProductContext& structure) {
  // Flags and a first value come from the first copy; the next statement replaces the value.
  ReadPolicyValue(out.enableLocalInterface, structure.Field(product.m_localInterfaceOn));
  // The value is the OR of all three words: copies 0, 0 and 1 give true, and only three zeros give
  // false.
  out.enableLocalInterface.QXPOLV_Val = product.m_localInterfaceOn != 0 || product.m_localInterfaceOnSecondCopy != 0 ||
                                        product.m_localInterfaceOnThirdCopy != 0;
  ReadPolicyValue(out.useSimplifiedInterface, structure.Field(product.m_simplifiedInterfaceOn));
  ReadPolicyValue(out.showTrayIcon, structure.Field(product.m_showTrayIcon));
  ReadPolicyValue(out.hideActivityMonitor, structure.Field(product.m_hideActivityMonitor));
}

void WriteUserInteraction(ProductContext& structure, const UserInteraction& in) {
  cProductSettings& product = structure.structure();
  // Every copy gets the same value and flags, so after a write the three words agree and the OR on
  // read returns the written value.
  for (uint32_t* copy :
       {&product.m_localInterfaceOn, &product.m_localInterfaceOnSecondCopy, &product.m_localInterfaceOnThirdCopy})
    WritePolicyValue(structure.Field(*copy), in.enableLocalInterface);
  WritePolicyValue(structure.Field(product.m_simplifiedInterfaceOn), in.useSimplifiedInterface);
  WritePolicyValue(structure.Field(product.m_showTrayIcon), in.showTrayIcon);
  WritePolicyValue(structure.Field(product.m_hideActivityMonitor), in.hideActivityMonitor);
}

// Four task-control switches map one to one onto product fields, each with its own flags.
void ReadTaskControl(TaskControl& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyValue(out.allowLocalTasks, structure.Field(product.m_allowLocalTasks));
  ReadPolicyValue(out.allowScheduleManagement, structure.Field(product.m_allowScheduleManagement));
  ReadPolicyValue(out.allowGroupTasksDisplay, structure.Field(product.m_allowGroupTasksDisplay));
  ReadPolicyValue(out.allowGroupTasksControl, structure.Field(product.m_allowGroupTasksControl));
}

void WriteTaskControl(ProductContext& structure, const TaskControl& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_allowLocalTasks), in.allowLocalTasks);
  WritePolicyValue(structure.Field(product.m_allowScheduleManagement), in.allowScheduleManagement);
  WritePolicyValue(structure.Field(product.m_allowGroupTasksDisplay), in.allowGroupTasksDisplay);
  WritePolicyValue(structure.Field(product.m_allowGroupTasksControl), in.allowGroupTasksControl);
}

// The warning switches form one record inside the warnings settings, whose masks hold their
// flags.
void ReadWarnings(Warnings& out, cProductWarnings& warnings) {
  // A separate StructContext is needed because the warnings sit in their own cProductWarnings
  // structure, which the caller passes as a member of the product.
  tq_qor::StructContext<cProductWarnings> structure(warnings);
  const cWarningSettings& record = warnings.m_warnings;
  // Each nonzero word reads as true.
  out.threatsUntreated.QXPOLV_Val = record.m_threatsUntreated != 0;
  out.rebootRequired.QXPOLV_Val = record.m_rebootRequired != 0;
  out.basesProblems.QXPOLV_Val = record.m_basesProblems != 0;
  out.protectionProblems.QXPOLV_Val = record.m_protectionProblems != 0;
  out.updatesAvailable.QXPOLV_Val = record.m_updatesAvailable != 0;
  // Flags are read from the first switch only and then shared with the other four, so all five
  // report the same flags.
  detail::ReadPolicyFlags(out.threatsUntreated, structure.Field(warnings.m_warnings.m_threatsUntreated));
  ShareFlags(out.threatsUntreated, out.rebootRequired, out.basesProblems, out.protectionProblems,
             out.updatesAvailable);
}

void WriteWarnings(cProductWarnings& warnings, const Warnings& in) {
  // A fresh record is filled and assigned as a whole, so members other than the five switches and
  // m_word28 take the defaults of cWarningSettings; m_word28 is set to 1 on every write.
  cWarningSettings record;
  record.m_threatsUntreated = in.threatsUntreated.QXPOLV_Val ? 1 : 0;
  record.m_rebootRequired = in.rebootRequired.QXPOLV_Val ? 1 : 0;
  record.m_basesProblems = in.basesProblems.QXPOLV_Val ? 1 : 0;
  record.m_protectionProblems = in.protectionProblems.QXPOLV_Val ? 1 : 0;
  record.m_updatesAvailable = in.updatesAvailable.QXPOLV_Val ? 1 : 0;
  record.m_word28 = 1;
  // A failed assignment throws through ThrowIfFailed, leaving the groups written earlier in
  // ApplySettings in place.
  tq::ThrowIfFailed(warnings.m_warnings.AssignMembers(record));
  // The context is made after the assignment; one set of flags, taken from basesProblems, is set
  // over the whole m_warnings member, and on read all five switches share them again.
  tq_qor::StructContext<cProductWarnings> structure(warnings);
  structure.Field(warnings.m_warnings).SetPolicyFlags(in.basesProblems.QXPOLV_Mnd, in.basesProblems.QXPOLV_ValLck);
}

// Bases ages map one to one; the scan-not-performed period lands in
// eventGenerationThresholds.casNotPerformedPeriod.
void ReadThresholds(Settings& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyValue(out.basesValidity.oldBasesPeriod, structure.Field(product.m_oldBasesPeriod));
  ReadPolicyValue(out.basesValidity.veryOldBasesPeriod, structure.Field(product.m_veryOldBasesPeriod));
  ReadPolicyValue(out.eventGenerationThresholds.casNotPerformedPeriod,
                  structure.Field(product.m_scanNotPerformedPeriod));
}

void WriteThresholds(ProductContext& structure, const Settings& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_oldBasesPeriod), in.basesValidity.oldBasesPeriod);
  WritePolicyValue(structure.Field(product.m_veryOldBasesPeriod), in.basesValidity.veryOldBasesPeriod);
  WritePolicyValue(structure.Field(product.m_scanNotPerformedPeriod),
                   in.eventGenerationThresholds.casNotPerformedPeriod);
}

// The removable drive record has no masks: its fields share the bits of its member.
void ReadRemovableDrives(RemovableDrivesScan& out, cProductSettings& product, ProductContext& structure) {
  const cRemovableDriveScanSettings& drives = product.m_removableDriveScan;
  // Converted through drive_scan_mode_table, so for example product action 3 reads as
  // compatibility value 2.
  out.onConnectScanAction.QXPOLV_Val = ConvertEnum(drive_scan_mode_table, ConversionDirection::ProductToCompatibility,
                                                   drives.m_scanActionOnConnection);
  // The size-limit switch is true for any nonzero word; the size is copied unchanged.
  out.driveMaxSizeLimit.enabled.QXPOLV_Val = drives.m_sizeLimitOn != 0;
  out.driveMaxSizeLimit.size.QXPOLV_Val = drives.m_sizeLimit;
  // Flags come from the action field, the record's first, and are shared with both size-limit
  // values.
  detail::ReadPolicyFlags(out.onConnectScanAction,
                          structure.Field(product.m_removableDriveScan.m_scanActionOnConnection));
  ShareFlags(out.onConnectScanAction, out.driveMaxSizeLimit.enabled, out.driveMaxSizeLimit.size);
}

// The words of the record that the settings do not name keep their values.
void WriteRemovableDrives(ProductContext& structure, const RemovableDrivesScan& in) {
  cProductSettings& product = structure.structure();
  // Reverse of the read, so for example compatibility value 2 becomes product action 3.
  const uint32_t action = ConvertEnum(drive_scan_mode_table, ConversionDirection::CompatibilityToProduct,
                                      in.onConnectScanAction.QXPOLV_Val);
  cRemovableDriveScanSettings& drives = product.m_removableDriveScan;
  drives.m_scanActionOnConnection = action;
  drives.m_sizeLimitOn = in.driveMaxSizeLimit.enabled.QXPOLV_Val ? 1 : 0;
  drives.m_sizeLimit = in.driveMaxSizeLimit.size.QXPOLV_Val;
  // The flags of driveMaxSizeLimit.enabled are set over the whole drives member, covering all
  // three fields in one call.
  structure.Field(drives).SetPolicyFlags(in.driveMaxSizeLimit.enabled.QXPOLV_Mnd,
                                         in.driveMaxSizeLimit.enabled.QXPOLV_ValLck);
}

// Both status fields go through compatibility_status_table, with value and flags read together.
void ReadCompatibilityStatus(HsdpStatusSettings& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyEnum(out.statusForPolicyCompatibilityIssues, structure.Field(product.m_compatibilityStatusForPolicyIssues),
                 compatibility_status_table);
  ReadPolicyEnum(out.statusForTaskCompatibilityIssues, structure.Field(product.m_compatibilityStatusForTaskIssues),
                 compatibility_status_table);
}

void WriteCompatibilityStatus(ProductContext& structure, const HsdpStatusSettings& in) {
  cProductSettings& product = structure.structure();
  WritePolicyEnum(structure.Field(product.m_compatibilityStatusForPolicyIssues), in.statusForPolicyCompatibilityIssues,
                  compatibility_status_table);
  WritePolicyEnum(structure.Field(product.m_compatibilityStatusForTaskIssues), in.statusForTaskCompatibilityIssues,
                  compatibility_status_table);
}

// The quarantine record gets its own StructContext so that Field can find its members' flags.
void ReadQuarantine(QuarantineStorage& out, cQuarantineSettings& quarantine) {
  tq_qor::StructContext<cQuarantineSettings> structure(quarantine);
  ReadPolicyValue(out.quarantineUseLimit, structure.Field(quarantine.m_useSizeLimit));
  ReadPolicyValue(out.quarantineLimitMB, structure.Field(quarantine.m_sizeLimit));
  ReadPolicyValue(out.quarantineUseThresholdAvailable, structure.Field(quarantine.m_useFreeSpaceThreshold));
  ReadPolicyValue(out.quarantineThresholdAvailableSpaceMB, structure.Field(quarantine.m_freeSpaceThreshold));
}

void WriteQuarantine(cQuarantineSettings& quarantine, const QuarantineStorage& in) {
  tq_qor::StructContext<cQuarantineSettings> structure(quarantine);
  WritePolicyValue(structure.Field(quarantine.m_useSizeLimit), in.quarantineUseLimit);
  WritePolicyValue(structure.Field(quarantine.m_sizeLimit), in.quarantineLimitMB);
  WritePolicyValue(structure.Field(quarantine.m_useFreeSpaceThreshold), in.quarantineUseThresholdAvailable);
  WritePolicyValue(structure.Field(quarantine.m_freeSpaceThreshold), in.quarantineThresholdAvailableSpaceMB);
}

void ReadIncidents(IncidentsSettings& out, cIncidentsSettings& incidents) {
  tq_qor::StructContext<cIncidentsSettings> structure(incidents);
  // The list is built in a local vector that uses the target's allocator and is swapped in
  // afterwards, so out keeps its old list until every option has been read.
  qor::types::vector_t<Incident> options(out.incidentOptions.QXPOLV_Val.get_allocator());
  // Each stored option becomes one Incident: a nonzero m_enabled makes it incidentable, and the
  // event type text is loaded as it is.
  ReadProductList(options, incidents.m_options, [](const cIncidentOption& option, Incident& incident) {
    incident.isIncidentable = option.m_enabled != 0;
    detail::LoadText(option.m_eventType, incident.eventType);
  });
  out.incidentOptions.QXPOLV_Val.swap(options);
  // Flags of the whole list come from the m_options member.
  detail::ReadPolicyFlags(out.incidentOptions, structure.Field(incidents.m_options));
}

// The change counter tells the product that the list became mandatory or optional.
void WriteIncidents(cIncidentsSettings& incidents, const IncidentsSettings& in) {
  tq_qor::StructContext<cIncidentsSettings> structure(incidents);
  // The mandatory state is compared before SetPolicyFlags at the end of this function; comparing
  // afterwards would always match and never raise the counter.
  const auto options = structure.Field(incidents.m_options);
  // For example, a stored optional list with QXPOLV_Mnd true in the settings raises
  // m_changeCounter by one, and an unchanged state leaves the counter alone.
  if (options.mandatory() != in.incidentOptions.QXPOLV_Mnd) ++incidents.m_changeCounter;
  // The stored list is rebuilt from the settings, each Incident giving one option with m_enabled
  // set to 1 or 0 and its event type text.
  BuildProductList(
      incidents.m_options, in.incidentOptions.QXPOLV_Val,
      [](const Incident& incident, cIncidentOption& option) {
        option.m_enabled = incident.isIncidentable ? 1 : 0;
        detail::StoreText(incident.eventType, option.m_eventType);
      },
      {source_file, incidents_line});
  // Flags are set last, after the comparison and the rebuild.
  options.SetPolicyFlags(in.incidentOptions.QXPOLV_Mnd, in.incidentOptions.QXPOLV_ValLck);
}

// The CPU-limit switch and its upper limit map one to one onto product fields.
void ReadCpuLimit(Performance& out, cProductSettings& product, ProductContext& structure) {
  ReadPolicyValue(out.useCpuLimitForScanningThreads, structure.Field(product.m_scanThreadsCpuLimitOn));
  ReadPolicyValue(out.cpuUpperLimit, structure.Field(product.m_cpuUpperLimit));
}

void WriteCpuLimit(ProductContext& structure, const Performance& in) {
  cProductSettings& product = structure.structure();
  WritePolicyValue(structure.Field(product.m_scanThreadsCpuLimitOn), in.useCpuLimitForScanningThreads);
  WritePolicyValue(structure.Field(product.m_cpuUpperLimit), in.cpuUpperLimit);
}

// The three remoting words are one record without masks, led by the SSPI port.
void ReadRemoting(Remoting& out, cProductSettings& product, ProductContext& structure) {
  // Values are copied straight from the three words; the TLS-PSK switch is true for any nonzero
  // word.
  out.serverSspiPort.QXPOLV_Val = product.m_sspiPort;
  out.serverTlsPskPort.QXPOLV_Val = product.m_tlsPskPort;
  out.serverTlsPskEnabled.QXPOLV_Val = product.m_tlsPskOn != 0;
  // Flags come only from the SSPI port word and are shared with the other two values.
  detail::ReadPolicyFlags(out.serverSspiPort, structure.Field(product.m_sspiPort));
  ShareFlags(out.serverSspiPort, out.serverTlsPskPort, out.serverTlsPskEnabled);
}

void WriteRemoting(ProductContext& structure, const Remoting& in) {
  cProductSettings& product = structure.structure();
  // The three words are set directly, without WritePolicyValue.
  product.m_tlsPskPort = in.serverTlsPskPort.QXPOLV_Val;
  product.m_sspiPort = in.serverSspiPort.QXPOLV_Val;
  product.m_tlsPskOn = in.serverTlsPskEnabled.QXPOLV_Val ? 1 : 0;
  // Flags taken from serverTlsPskPort are set over 3 * 4 = 12 bytes starting at the SSPI port,
  // covering all three words in one call.
  structure.Field(product.m_sspiPort)
      .SetPolicyFlags(in.serverTlsPskPort.QXPOLV_Mnd, in.serverTlsPskPort.QXPOLV_ValLck, 3 * sizeof(uint32_t));
}

}  // namespace

Settings ApplicationSettingsConverter::GetSettings(ApplicationSettingsConverter&, IProfileSettingsAccess& access) {
  const qor::string8_t productProfile(product_profile), trustedZoneProfile(trusted_zone_profile);
  auto& product =
      compatibility_layer::GetSettings<cProductSettings>(access, productProfile, {source_file, read_product_line});
  Settings settings;
  // Only this profile is optional: when IsProfileExist is false,
  // settings.performance.concedeResources keeps the value Settings was constructed with.
  if (access.IsProfileExist(trustedZoneProfile)) {
    auto& trustedZone = compatibility_layer::GetSettings<cTrustedZoneTaskSettings>(
        access, trustedZoneProfile, {source_file, read_trusted_zone_line});
    tq_qor::StructContext<cTrustedZoneTaskSettings> structure(trustedZone);
    ReadPolicyValue(settings.performance.concedeResources, structure.Field(trustedZone.m_concedeResources));
  }

  // From here on every Field lookup on product goes through this one context; the warnings,
  // quarantine and incidents records are passed as members and build their own contexts.
  ProductContext structure(product);
  ReadOperatingModeAndSelfDefense(settings, product, structure);
  ReadBatterySafeMode(settings.performance.enableBatterySafeMode, product, structure);
  ReadPolicyValue(settings.performance.enableStopScanTasks, structure.Field(product.m_stopScanTasksOn));
  // Proxy, reports, syslog and support take the product member directly, while backup storage,
  // e-mail, password protection and service rights take the whole context.
  application_settings::ReadProxy(settings.proxy, product.m_proxy);
  ReadDebugInformation(settings, product, structure);
  application_settings::ReadReports(settings.reports, product.m_reports);
  application_settings::ReadSyslog(settings.syslogReports, product.m_syslog);
  application_settings::ReadBackupStorage(settings.backupStorage, structure);
  ReadUserInteraction(settings.userInteraction, product, structure);
  application_settings::ReadEmail(settings.notifications.email, structure);
  ReadWarnings(settings.warnings, product.m_warnings);
  ReadThresholds(settings, product, structure);
  application_settings::ReadPasswordProtection(settings.passwordProtection, structure);
  application_settings::ReadServiceRights(settings.productServiceRights, structure);
  application_settings::ReadSupport(settings.support, product.m_supportInfo);
  ReadTaskControl(settings.taskControl, product, structure);
  ReadPolicyValue(settings.backgroundScan.enableIdleScan, structure.Field(product.m_idleScanOn));
  ReadRemovableDrives(settings.removableDrivesScan, product, structure);
  ReadCompatibilityStatus(settings.hsdpStatus, product, structure);
  ReadQuarantine(settings.quarantineStorage, product.m_quarantine);
  ReadPolicyValue(settings.additional.upgradeWithoutReboot, structure.Field(product.m_upgradeWithoutReboot));
  ReadPolicyValue(settings.compatibility.compatibleWithRemoteAdminTool,
                  structure.Field(product.m_compatibleWithRemoteAdministrationTool));
  ReadIncidents(settings.incidents, product.m_incidents);
  ReadCpuLimit(settings.performance, product, structure);
  ReadRemoting(settings.remoting, product, structure);
  return settings;
}

void ApplicationSettingsConverter::ApplySettings(ApplicationSettingsConverter&, const Settings& settings,
                                                 IProfileSettingsAccess& access) {
  const qor::string8_t productProfile(product_profile), trustedZoneProfile(trusted_zone_profile);
  auto& product = compatibility_layer::GetSettingsForWrite<cProductSettings>(access, productProfile,
                                                                             {source_file, write_product_line});
  // The concession is written only when the trusted-zone profile exists; otherwise
  // settings.performance.concedeResources goes nowhere.
  if (access.IsProfileExist(trustedZoneProfile)) {
    auto& trustedZone = compatibility_layer::GetSettingsForWrite<cTrustedZoneTaskSettings>(
        access, trustedZoneProfile, {source_file, write_trusted_zone_line});
    tq_qor::StructContext<cTrustedZoneTaskSettings> structure(trustedZone);
    WritePolicyValue(structure.Field(trustedZone.m_concedeResources), settings.performance.concedeResources);
  }

  // Every Write helper below that takes structure changes the product obtained through
  // GetSettingsForWrite.
  ProductContext structure(product);
  WriteOperatingModeAndSelfDefense(structure, settings);
  WriteBatterySafeMode(structure, settings.performance.enableBatterySafeMode);
  WritePolicyValue(structure.Field(product.m_stopScanTasksOn), settings.performance.enableStopScanTasks);
  application_settings::WriteProxy(product.m_proxy, settings.proxy);
  WriteDebugInformation(structure, settings);
  application_settings::WriteReports(product.m_reports, settings.reports);
  application_settings::WriteSyslog(product.m_syslog, settings.syslogReports);
  application_settings::WriteBackupStorage(structure, settings.backupStorage);
  WriteUserInteraction(structure, settings.userInteraction);
  WriteTaskControl(structure, settings.taskControl);
  // The delivery record holds both the e-mail and the syslog bits, so it takes the syslog switch
  // as well as the e-mail settings.
  application_settings::WriteEventDelivery(structure, settings.notifications.email, settings.syslogReports.enabled);
  application_settings::WriteEmail(structure, settings.notifications.email);
  WriteWarnings(product.m_warnings, settings.warnings);
  WriteThresholds(structure, settings);
  application_settings::WritePasswordProtection(structure, settings.passwordProtection);
  application_settings::WriteServiceRights(structure, settings.productServiceRights);
  application_settings::WriteSupport(product.m_supportInfo, settings.support);
  WritePolicyValue(structure.Field(product.m_idleScanOn), settings.backgroundScan.enableIdleScan);
  WriteRemovableDrives(structure, settings.removableDrivesScan);
  WriteCompatibilityStatus(structure, settings.hsdpStatus);
  WriteQuarantine(product.m_quarantine, settings.quarantineStorage);
  WritePolicyValue(structure.Field(product.m_upgradeWithoutReboot), settings.additional.upgradeWithoutReboot);
  WritePolicyValue(structure.Field(product.m_compatibleWithRemoteAdministrationTool),
                   settings.compatibility.compatibleWithRemoteAdminTool);
  // WriteIncidents reads the stored list's mandatory state before rewriting it.
  WriteIncidents(product.m_incidents, settings.incidents);
  WriteCpuLimit(structure, settings.performance);
  WriteRemoting(structure, settings.remoting);
}

}  // namespace dremo_settings_compatibility::orvo
