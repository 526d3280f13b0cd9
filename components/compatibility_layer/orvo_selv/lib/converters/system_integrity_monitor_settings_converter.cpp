/*
 * Converts the integrity monitor's policy settings and its on-demand task settings between a
 * product profile record and the compatibility structures. Both converters share the monitoring
 * block and device monitoring logic, found under onAccessScope in both product structures. The
 * policy converter adds the profile switch and two monitoring modes. The on-demand converter adds
 * a migration context text, verification and hash modes, and case sensitivity. Reads build a fresh
 * settings value; writes fetch the profile for writing and overwrite it field by field.
 */
#include "converters/system_integrity_monitor_settings_converter.h"

#include <cstdint>
#include <new>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/system_integrity_monitor_rules.h"
#include "qor/text/conversion.h"

namespace dremo_settings_compatibility::orvo {

namespace {

namespace sim = SystemIntegrityMonitor;

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/system_integrity_monitor_settings_converter";
constexpr int32_t policy_read_line = 478;
constexpr int32_t policy_write_line = 511;
constexpr int32_t on_demand_read_line = 589;
constexpr int32_t on_demand_write_line = 621;

// Only two rows, so a monitoring mode outside them has no partner in this table.
constexpr EnumRow monitoring_mode_rows[] = {{0, 0}, {3, 1}};
constexpr EnumTable monitoring_mode_table = {
    monitoring_mode_rows, "enum app_ctrl::integrity_monitor::Options",
    "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::MonitoringMode"};
// Pairs 1 with 0, 2 with 2 and 3 with 1, so the values are not carried over unchanged.
constexpr EnumRow verification_mode_rows[] = {{1, 0}, {2, 2}, {3, 1}};
constexpr EnumTable verification_mode_table = {
    verification_mode_rows, "enum app_ctrl::integrity_monitor::integrity_calculation_mode::Enum",
    "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::VerificationMode"};

// Deny operations of the registry rules each converter writes.
constexpr bool policy_registry_deny = true;
constexpr bool on_demand_registry_deny = false;

// Text that is not UTF-8 reads empty; only running out of memory fails.
void ReadMigrationContext(const qor::string8_t& context, qor::string16_t& out) {
  // Converts into a local string and swaps at the end, so out never mixes old and new text.
  qor::string16_t text;
  const qor::result_t converted = qor::text::Utf8ToUtf16(context.data(), static_cast<uint32_t>(context.size()), text);
  if (converted == qor::results::out_of_memory) throw std::bad_alloc();
  out.swap(text);
}

void WriteMigrationContext(const qor::string16_t& text, qor::string8_t& context) {
  qor::string8_t converted;
  // Only out_of_memory throws. Any other result still replaces context with whatever converted
  // holds.
  if (qor::text::Utf16ToUtf8(text, converted) == qor::results::out_of_memory) throw std::bad_alloc();
  context.swap(converted);
}

}  // namespace

sim::Settings SystemIntegrityMonitorSettingsConverter::GetSettings(SystemIntegrityMonitorSettingsConverter&,
                                                                   IProfileSettingsAccess& access,
                                                                   const ProfileInfo& profile) {
  // Reads the profile with operator[], whereas ApplySettings uses GetProfileForWrite.
  cTmProfileInfo& record = access[profile.name];
  cSimSettings& product = compatibility_layer::CheckedSettings<cSimSettings>(record, {source_file, policy_read_line});
  sim::Settings settings;
  // enabled is read only from the profile record's switch, although ApplySettings writes it both
  // to the switch and to product.m_enabled.
  ReadProfileSwitch(settings.enabled, record);
  tq_qor::StructContext<cSimSettings> structure(product);
  ReadPolicyEnum(settings.fileMonitoringSettings.monitoringMode, structure.Field(product.m_fileMonitoringMode),
                 monitoring_mode_table);
  ReadPolicyEnum(settings.registryMonitoringSettings.monitoringMode,
                 structure.Field(product.m_registryMonitoringMode), monitoring_mode_table);
  // Fills both compatibility rule lists from the single mixed product list.
  ReadMonitoringBlock(product.onAccessScope.m_monitoring, settings.fileMonitoringSettings,
                      settings.registryMonitoringSettings);
  ReadDeviceMonitoring(product.onAccessScope.m_devices, settings.deviceMonitoringSettings);
  return settings;
}

void SystemIntegrityMonitorSettingsConverter::ApplySettings(SystemIntegrityMonitorSettingsConverter&,
                                                            const sim::Settings& settings,
                                                            IProfileSettingsAccess& access,
                                                            const ProfileInfo& profile) {
  cTmProfileInfo& record = access.GetProfileForWrite(profile.name);
  cSimSettings& product = compatibility_layer::CheckedSettings<cSimSettings>(record, {source_file, policy_write_line});
  WriteProfileSwitch(record, settings.enabled);
  tq_qor::StructContext<cSimSettings> structure(product);
  // Also stored in the product structure itself, besides the profile switch written above.
  WritePolicyValue(structure.Field(product.m_enabled), settings.enabled);
  WritePolicyEnum(structure.Field(product.m_fileMonitoringMode), settings.fileMonitoringSettings.monitoringMode,
                  monitoring_mode_table);
  WritePolicyEnum(structure.Field(product.m_registryMonitoringMode), settings.registryMonitoringSettings.monitoringMode,
                  monitoring_mode_table);
  // Every registry rule is written with deny operations set, whatever the compatibility rule
  // holds.
  WriteMonitoringBlock(settings.fileMonitoringSettings, settings.registryMonitoringSettings,
                       product.onAccessScope.m_monitoring, policy_registry_deny);
  WriteDeviceMonitoring(product.onAccessScope.m_devices, settings.deviceMonitoringSettings);
}

qor::string16_t SystemIntegrityMonitorSettingsConverter::GetDescriptionName() {
  return ConverterTraits<SystemIntegrityMonitorSettingsConverter>::GetDescriptionName();
}

sim::OnDemandTaskSettings SystemIntegrityMonitorOnDemandTaskSettingsConverter::GetSettings(
    SystemIntegrityMonitorOnDemandTaskSettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // Fetched through a helper by profile name; this task has no profile switch to read.
  cSimOnDemandTaskSettings& product = compatibility_layer::GetSettings<cSimOnDemandTaskSettings>(
      access, profile.name, {source_file, on_demand_read_line});
  sim::OnDemandTaskSettings settings;
  tq_qor::StructContext<cSimOnDemandTaskSettings> structure(product);
  const auto context = structure.Field(product.m_migrationContext);
  ReadMigrationContext(context.value(), settings.internalMigrationContext.QXPOLV_Val);
  // The mandatory and locked flags are copied separately, since ReadMigrationContext converts only
  // the text.
  settings.internalMigrationContext.QXPOLV_Mnd = context.mandatory();
  settings.internalMigrationContext.QXPOLV_ValLck = context.locked();
  ReadPolicyEnum(settings.verificationMode, structure.Field(product.m_verificationMode), verification_mode_table);
  ReadPolicyEnum(settings.hashMode, structure.Field(product.m_hashMode), sim_hash_mode_table);

  cSimScope& scope = product.onAccessScope;
  ReadMonitoringBlock(scope.m_monitoring, settings.fileMonitoringSettings, settings.registryMonitoringSettings);
  ReadDeviceMonitoring(scope.m_devices, settings.deviceMonitoringSettings);
  // Case sensitivity is a field of the scope structure, so it needs its own StructContext rather
  // than the task's.
  tq_qor::StructContext<cSimScope> scopeStructure(scope);
  ReadPolicyValue(settings.caseSensitive, scopeStructure.Field(scope.m_caseSensitive));
  return settings;
}

void SystemIntegrityMonitorOnDemandTaskSettingsConverter::ApplySettings(
    SystemIntegrityMonitorOnDemandTaskSettingsConverter&, const sim::OnDemandTaskSettings& settings,
    IProfileSettingsAccess& access, const ProfileInfo& profile) {
  cSimOnDemandTaskSettings& product = compatibility_layer::GetSettingsForWrite<cSimOnDemandTaskSettings>(
      access, profile.name, {source_file, on_demand_write_line});
  tq_qor::StructContext<cSimOnDemandTaskSettings> structure(product);
  const auto context = structure.Field(product.m_migrationContext);
  // The text is written before its flags. If the conversion throws, the flags keep their old
  // values.
  WriteMigrationContext(settings.internalMigrationContext.QXPOLV_Val, context.value());
  SetPolicyFlags(context, settings.internalMigrationContext.QXPOLV_Mnd,
                 settings.internalMigrationContext.QXPOLV_ValLck);
  WritePolicyEnum(structure.Field(product.m_verificationMode), settings.verificationMode, verification_mode_table);
  WritePolicyEnum(structure.Field(product.m_hashMode), settings.hashMode, sim_hash_mode_table);

  cSimScope& scope = product.onAccessScope;
  // Registry rules of the on-demand task are written with deny operations cleared.
  WriteMonitoringBlock(settings.fileMonitoringSettings, settings.registryMonitoringSettings, scope.m_monitoring,
                       on_demand_registry_deny);
  WriteDeviceMonitoring(scope.m_devices, settings.deviceMonitoringSettings);
  tq_qor::StructContext<cSimScope> scopeStructure(scope);
  // Written last, after the monitoring block and device monitoring of the same scope.
  WritePolicyValue(scopeStructure.Field(scope.m_caseSensitive), settings.caseSensitive);
}

}  // namespace dremo_settings_compatibility::orvo
