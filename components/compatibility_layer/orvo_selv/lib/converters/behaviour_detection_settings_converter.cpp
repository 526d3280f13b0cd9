/*
 * Converts one profile's behaviour detection settings between the product structure
 * cBehaviorDetectionSettings and BehaviourDetection::Settings. GetSettings looks the profile up by
 * name, checks that it holds those settings, then reads the profile's enable switch and each field
 * with its policy flags. ApplySettings takes the profile for write and stores the same fields in
 * the same order. Enum fields go through row tables, and the two folder lists go through
 * one-string records holding the path of each FolderRule.
 */
#include "converters/behaviour_detection_settings_converter.h"

#include <cstdint>

#include "components/compatibility_layer/enum_conversion.h"
#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converters/one_string_records.h"

namespace dremo_settings_compatibility::orvo {

namespace {

constexpr const char* source_file =
    "components/compatibility_layer/orvo_selv/lib/converters/behaviour_detection_settings_converter";
// The read and write locations are passed to CheckedSettings for a profile without behaviour
// detection settings, and folders_line is passed for both folder lists.
constexpr int32_t read_settings_line = 52;
constexpr int32_t write_settings_line = 89;
constexpr int32_t folders_line = 120;

// Each row pairs one value of each side, and a value in no row has no counterpart. The action and
// anti-cryptor tables map into the same enum with different rows and share only {1, 3}, so an
// action accepted for one field can be refused for the other.
constexpr EnumRow action_rows[] = {{32, 0}, {1, 3}, {8, 1}};
constexpr EnumTable action_table = {action_rows, "unsigned int",
                                    "enum dremo_settings_compatibility::orvo::BehaviourDetection::Action"};
constexpr EnumRow anti_cryptor_action_rows[] = {{1, 3}, {4, 2}};
constexpr EnumTable anti_cryptor_action_table = {anti_cryptor_action_rows, "unsigned int",
                                                 "enum dremo_settings_compatibility::orvo::BehaviourDetection::Action"};
// Both rows pair a value with itself, so scopes 0 and 1 pass through unchanged.
constexpr EnumRow protection_scope_rows[] = {{0, 0}, {1, 1}};
constexpr EnumTable protection_scope_table = {
    protection_scope_rows, "unsigned int",
    "enum dremo_settings_compatibility::orvo::BehaviourDetection::ProtectionScopeMode"};

}  // namespace

BehaviourDetection::Settings BehaviourDetectionSettingsConverter::GetSettings(BehaviourDetectionSettingsConverter&,
                                                                              IProfileSettingsAccess& access,
                                                                              const ProfileInfo& profile) {
  // Reading uses the plain profile lookup, while ApplySettings uses GetProfileForWrite.
  cTmProfileInfo& info = access[profile.name];
  auto& detection =
      compatibility_layer::CheckedSettings<cBehaviorDetectionSettings>(info, {source_file, read_settings_line});

  BehaviourDetection::Settings settings;
  // The enable switch belongs to the profile, not to the behaviour detection structure.
  ReadProfileSwitch(settings.enabled, info);

  tq_qor::StructContext<cBehaviorDetectionSettings> structure(detection);
  ReadPolicyValue(settings.localProtection, structure.Field(detection.m_localProtection));
  ReadPolicyEnum(settings.action, structure.Field(detection.m_action), action_table);
  BehaviourDetection::SharedFoldersAntiCryptor& antiCryptor = settings.sfAntiCryptor;
  ReadPolicyValue(antiCryptor.enabled, structure.Field(detection.m_antiCryptorOn));
  ReadPolicyEnum(antiCryptor.action, structure.Field(detection.m_antiCryptorAction), anti_cryptor_action_table);
  ReadPolicyValue(antiCryptor.blockSessionTimeout, structure.Field(detection.m_blockSessionTimeout));
  ReadPolicyValue(antiCryptor.exclusionsList, structure.Field(detection.m_antiCryptorExclusions));
  ReadPolicyEnum(antiCryptor.protectionScope, structure.Field(detection.m_protectionScope), protection_scope_table);
  // Each record keeps one string, filled from FolderRule::path. No other FolderRule member is
  // carried across.
  ReadOneStringRecords(antiCryptor.specificFoldersList, structure.Field(detection.m_specificFolders),
                       &BehaviourDetection::FolderRule::path);
  ReadOneStringRecords(antiCryptor.excludeFoldersList, structure.Field(detection.m_excludeFolders),
                       &BehaviourDetection::FolderRule::path);
  return settings;
}

void BehaviourDetectionSettingsConverter::ApplySettings(BehaviourDetectionSettingsConverter&,
                                                        const BehaviourDetection::Settings& settings,
                                                        IProfileSettingsAccess& access,
                                                        const qor::string8_t& profileName) {
  cTmProfileInfo& info = access.GetProfileForWrite(profileName);
  auto& detection = compatibility_layer::CheckedSettings<cBehaviorDetectionSettings>(
      info, {source_file, write_settings_line});

  // The switch is written before any field, so a later failure leaves the new switch in place.
  WriteProfileSwitch(info, settings.enabled);

  tq_qor::StructContext<cBehaviorDetectionSettings> structure(detection);
  WritePolicyValue(structure.Field(detection.m_localProtection), settings.localProtection);
  WritePolicyEnum(structure.Field(detection.m_action), settings.action, action_table);
  const BehaviourDetection::SharedFoldersAntiCryptor& antiCryptor = settings.sfAntiCryptor;
  WritePolicyValue(structure.Field(detection.m_antiCryptorOn), antiCryptor.enabled);
  WritePolicyEnum(structure.Field(detection.m_antiCryptorAction), antiCryptor.action, anti_cryptor_action_table);
  WritePolicyValue(structure.Field(detection.m_blockSessionTimeout), antiCryptor.blockSessionTimeout);
  WritePolicyValue(structure.Field(detection.m_antiCryptorExclusions), antiCryptor.exclusionsList);
  WritePolicyEnum(structure.Field(detection.m_protectionScope), antiCryptor.protectionScope, protection_scope_table);
  // The folder lists are written last. A failure in either leaves every field above already
  // written.
  WriteOneStringRecords(structure.Field(detection.m_specificFolders), antiCryptor.specificFoldersList,
                        &BehaviourDetection::FolderRule::path, {source_file, folders_line});
  WriteOneStringRecords(structure.Field(detection.m_excludeFolders), antiCryptor.excludeFoldersList,
                        &BehaviourDetection::FolderRule::path, {source_file, folders_line});
}

}  // namespace dremo_settings_compatibility::orvo
