#pragma once

// The integrity monitor's monitoring block, which its policy settings and its on-demand task
// share: two switches, one product list in which file and registry rules are mixed, and the
// device monitoring. The compatibility side holds the rules in two typed lists.
#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility::orvo {

// The hash mode of file rules and of the on-demand task.
inline constexpr EnumTable sim_hash_mode_table = {
    values_below<3>, "enum app_ctrl::integrity_monitor::hash_mode::Enum",
    "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::HashMode"};

// A rule with file scope records is a file rule, otherwise one with registry scope records a
// registry rule; a rule with neither is passed over. The flags of the two rule lists are
// neither read nor written: the product's list carries no bits.
void ReadMonitoringBlock(cStructD08AF81A& block, SystemIntegrityMonitor::FileMonitoringSettings& files,
                         SystemIntegrityMonitor::RegistryMonitoringSettings& registry);
// File rules first, registry rules after them, each registry rule with `registryDenyOperations`.
// The product list is replaced only once every rule converted.
void WriteMonitoringBlock(const SystemIntegrityMonitor::FileMonitoringSettings& files,
                          const SystemIntegrityMonitor::RegistryMonitoringSettings& registry, cStructD08AF81A& block,
                          bool registryDenyOperations);

void ReadDeviceMonitoring(cStruct36323056& devices, SystemIntegrityMonitor::DeviceMonitoringSettings& settings);
void WriteDeviceMonitoring(cStruct36323056& devices, const SystemIntegrityMonitor::DeviceMonitoringSettings& settings);

// One rule each way. A file rule keeps only the first of its scope records; a registry scope
// of object type 1 becomes one scope record per value name (none without names), any other
// one scope record without a name.
void ConvertFileMonitorRuleToCompat(const cStructD2C17777& rule, SystemIntegrityMonitor::FileMonitorRule& out);
void ConvertFileMonitorRuleFromCompat(const SystemIntegrityMonitor::FileMonitorRule& rule, cStructD2C17777& out);
void ConvertRegistryMonitorRuleToCompat(const cStructD2C17777& rule, SystemIntegrityMonitor::RegistryMonitorRule& out);
void ConvertRegistryMonitorRuleFromCompat(const SystemIntegrityMonitor::RegistryMonitorRule& rule,
                                          bool denyOperations, cStructD2C17777& out);

}  // namespace dremo_settings_compatibility::orvo
