/*
 * Maps the device control inventory task's settings between the product's
 * cDeviceControlInventorySettings and the compatibility structure. GetSettings fetches the named
 * profile's settings for reading, and ApplySettings fetches them for writing. Both then visit the
 * same six members in the same order, and each value keeps its own policy flags. The rules-adding
 * strategy is the only field that passes through an enum table.
 */
#include "converters/device_control_inventory_settings_converter.h"

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* converter_file =
    "components/compatibility_layer/orvo_selv/lib/converters/device_control_inventory_settings_converter";
constexpr int32_t read_settings_line = 32;
constexpr int32_t write_settings_line = 60;

// Used in both directions, so a strategy that is written reads back as the same value.
constexpr EnumTable strategy_table{same_values<0, 1, 2>, "unsigned int",
                                   "enum dremo_settings_compatibility::orvo::DeviceControlInventory::RulesAddingStrategy"};

}  // namespace

DeviceControlInventory::Settings DeviceControlInventorySettingsConverter::GetSettings(
    DeviceControlInventorySettingsConverter&, IProfileSettingsAccess& access, const ProfileInfo& profile) {
  // The profile is named by the caller's ProfileInfo, and read_settings_line is passed as the
  // reporting position for this fetch.
  cDeviceControlInventorySettings& product = compatibility_layer::GetSettings<cDeviceControlInventorySettings>(
      access, profile.name, {converter_file, read_settings_line});
  tq_qor::StructContext<cDeviceControlInventorySettings> structure(product);
  DeviceControlInventory::Settings settings;
  ReadPolicyValue(settings.appendResultToDeviceControlRules, structure.Field(product.m_appendResultToRules));
  // An unknown strategy value fails in the table lookup instead of passing through.
  ReadPolicyEnum(settings.rulesAddingStrategy, structure.Field(product.m_rulesAddingStrategy), strategy_table);
  ReadPolicyValue(settings.collectInfoAboutOfflineDevices, structure.Field(product.m_collectOfflineDevices));
  ReadPolicyValue(settings.exportRulesToFile, structure.Field(product.m_exportRulesToFile));
  ReadPolicyValue(settings.useHostInfoInFileName, structure.Field(product.m_useHostInfoInFileName));
  ReadPolicyValue(settings.exportRulesFilePath, structure.Field(product.m_exportRulesFilePath));
  return settings;
}

void DeviceControlInventorySettingsConverter::ApplySettings(DeviceControlInventorySettingsConverter&,
                                                            const DeviceControlInventory::Settings& settings,
                                                            IProfileSettingsAccess& access,
                                                            const qor::string8_t& profileName) {
  // Unlike GetSettings, the profile arrives as a bare name instead of a ProfileInfo.
  cDeviceControlInventorySettings& product = compatibility_layer::GetSettingsForWrite<cDeviceControlInventorySettings>(
      access, profileName, {converter_file, write_settings_line});
  tq_qor::StructContext<cDeviceControlInventorySettings> structure(product);
  // A failure partway through, such as an unknown strategy, leaves the members already written
  // changed in the fetched settings.
  WritePolicyValue(structure.Field(product.m_appendResultToRules), settings.appendResultToDeviceControlRules);
  WritePolicyEnum(structure.Field(product.m_rulesAddingStrategy), settings.rulesAddingStrategy, strategy_table);
  WritePolicyValue(structure.Field(product.m_collectOfflineDevices), settings.collectInfoAboutOfflineDevices);
  WritePolicyValue(structure.Field(product.m_exportRulesToFile), settings.exportRulesToFile);
  WritePolicyValue(structure.Field(product.m_useHostInfoInFileName), settings.useHostInfoInFileName);
  WritePolicyValue(structure.Field(product.m_exportRulesFilePath), settings.exportRulesFilePath);
}

}  // namespace dremo_settings_compatibility::orvo
