/*
 * Holds the method tables of the cross-process interfaces as X-macro lists. Each list macro takes
 * a row macro M and applies it to every row, so one table feeds both
 * SETMORPH_DECLARE_REMOTABLE_METHOD, which turns a row into a pure virtual method, and the
 * remoting code. The exporter and importer tables are built one level further, from a shared table
 * of five rule lists fed through a row builder. In every table the ids run from 0 without gaps in
 * row order. The declaration emits methods in row order, so a row's id equals its virtual slot
 * minus 3 only while that order holds.
 */
#pragma once

// The methods of the seven interfaces that can be called across processes, each written once:
// M(methodId, name, (parameters), (argument names), (argument kinds), call scope).
// The interfaces declare their methods from these rows, and the remoting proxies and stubs
// derive from the same rows each proxy method, each stub invoker and both argument
// signatures. `methodId` is the method's virtual slot minus 3. The kinds name what travels in
// each direction (qor::remoting::kinds); the call scope is `scoped` where the stub runs the
// method inside the caller's call scope, else `unscoped`.

#define SETMORPH_ICOMPATIBLESETTINGS_METHODS(M)                                                                 \
  M(0, GetSettings, (uint32_t settingsId, qor::any_struct_t* settings), (settingsId, settings),                 \
    (InU32, OutAnyStruct), unscoped)                                                                            \
  M(1, ApplyUnlockedSettings, (const qor::any_struct_t& settings), (settings), (InAnyStruct), scoped)            \
  M(2, GetSettingsByLevel, (uint32_t serId, uint32_t level, qor::any_struct_t* settings), (serId, level, settings), \
    (InU32, InU32, OutAnyStruct), unscoped)                                                                     \
  M(3, GetLevelBySettings, (const qor::any_struct_t& settings, uint32_t* level), (settings, level),              \
    (InAnyStruct, OutU32), unscoped)                                                                            \
  M(4, GetTaskSettings, (const qor::string8_t& taskId, qor::any_struct_t* settings), (taskId, settings),         \
    (InString8, OutAnyStruct), unscoped)                                                                        \
  M(5, ApplyTaskSettings, (const qor::string8_t& taskId, const qor::any_struct_t& settings), (taskId, settings), \
    (InString8, InAnyStruct), scoped)

// A single notification from the settings side. Only the id of the settings that changed travels,
// as an input word, and nothing comes back but the result.
#define SETMORPH_ICOMPATIBLESETTINGSEVENTS_METHODS(M) \
  M(0, OnChanged, (uint32_t settingsId), (settingsId), (InU32), unscoped)

// Both rows pass the events sink as an InInterface argument, an interface pointer that travels in
// only. Neither runs inside the caller's call scope, unlike the two Apply rows of
// ICompatibleSettings.
#define SETMORPH_ICOMPATIBLESETTINGSEVENTSSUBSCRIPTION_METHODS(M)                                          \
  M(0, Subscribe, (compatibility_layer::ICompatibleSettingsEvents * sink), (sink),                          \
    (InInterface<compatibility_layer::ICompatibleSettingsEvents>), unscoped)                                \
  M(1, Unsubscribe, (compatibility_layer::ICompatibleSettingsEvents * sink), (sink),                        \
    (InInterface<compatibility_layer::ICompatibleSettingsEvents>), unscoped)

// Seventeen rows, ids 0 to 16, and every one is unscoped. That includes ApplyTaskSettings, though
// the row of the same name in ICompatibleSettings is scoped. Most outputs are InOut kinds, so the
// vector, string or structure the caller passes also travels to the stub. Only GetTaskStatistics
// (OutAnyStruct) and IsSupportedTaskStatistics (OutBool) send nothing in. SettingsType travels as
// InU32. Example: GetTaskInfoByProfileName has id 12, so it sits in virtual slot 15.
#define SETMORPH_ISETTINGSCOMPATIBILITYFACADE_METHODS(M)                                                         \
  M(0, GetSupportedSettings, (qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> * settings,       \
                              dremo_settings_compatibility::SettingsType type),                                  \
    (settings, type), (InOutVector<dremo_settings_compatibility::SettingsInfo>, InU32), unscoped)                \
  M(1, GetSupportedSettingsDescription,                                                                          \
    (uint32_t settingsId, dremo_settings_compatibility::SettingsType type, qor::string16_t * description),      \
    (settingsId, type, description), (InU32, InU32, InOutString16), unscoped)                                    \
  M(2, GetSettings,                                                                                              \
    (uint32_t settingsId, qor::any_struct_t * settings, dremo_settings_compatibility::SettingsType type),       \
    (settingsId, settings, type), (InU32, InOutAnyStruct, InU32), unscoped)                                      \
  M(3, GetSettingsInfo,                                                                                          \
    (uint32_t settingsId, dremo_settings_compatibility::SettingsInfo * info,                                     \
     dremo_settings_compatibility::SettingsType type),                                                           \
    (settingsId, info, type), (InU32, InOutStruct<dremo_settings_compatibility::SettingsInfo>, InU32), unscoped) \
  M(4, ApplySettings, (const qor::any_struct_t& settings, dremo_settings_compatibility::SettingsType type),     \
    (settings, type), (InAnyStruct, InU32), unscoped)                                                            \
  M(5, DeletePolicyProfile, (const qor::string8_t& profileType), (profileType), (InString8), unscoped)          \
  M(6, GetTaskSettings, (const qor::string8_t& taskId, qor::any_struct_t* settings), (taskId, settings),         \
    (InString8, InOutAnyStruct), unscoped)                                                                       \
  M(7, ApplyTaskSettings, (const qor::string8_t& taskId, const qor::any_struct_t& settings), (taskId, settings), \
    (InString8, InAnyStruct), unscoped)                                                                          \
  M(8, GetCurrentTaskList, (qor::types::vector_t<dremo_settings_compatibility::TaskInfo> * tasks), (tasks),      \
    (InOutVector<dremo_settings_compatibility::TaskInfo>), unscoped)                                             \
  M(9, GetTaskInfo,                                                                                              \
    (const qor::string8_t& taskId, dremo_settings_compatibility::TaskInfo* info, qor::bool_t withProgress),     \
    (taskId, info, withProgress), (InString8, InOutStruct<dremo_settings_compatibility::TaskInfo>, InBool),       \
    unscoped)                                                                                                    \
  M(10, GetTaskInfoById, (uint32_t taskId, dremo_settings_compatibility::TaskInfo * info), (taskId, info),      \
    (InU32, InOutStruct<dremo_settings_compatibility::TaskInfo>), unscoped)                                      \
  M(11, GetTaskInfoByRuntimeId,                                                                                  \
    (uint32_t runtimeId, dremo_settings_compatibility::TaskInfo * info, qor::any_struct_t * statistics),        \
    (runtimeId, info, statistics), (InU32, InOutStruct<dremo_settings_compatibility::TaskInfo>, InOutAnyStruct), \
    unscoped)                                                                                                    \
  M(12, GetTaskInfoByProfileName,                                                                                \
    (const qor::string8_t& profileName, dremo_settings_compatibility::TaskInfo* info), (profileName, info),     \
    (InString8, InOutStruct<dremo_settings_compatibility::TaskInfo>), unscoped)                                  \
  M(13, DeleteTask, (const qor::string8_t& taskId), (taskId), (InString8), unscoped)                            \
  M(14, GetTaskStatistics, (const qor::string8_t& profileName, qor::any_struct_t* statistics),                  \
    (profileName, statistics), (InString8, OutAnyStruct), unscoped)                                              \
  M(15, IsSupportedTaskStatistics, (const qor::string8_t& profileName, qor::bool_t* supported),                 \
    (profileName, supported), (InString8, OutBool), unscoped)                                                    \
  M(16, ApplyAggregatedSettings,                                                                                 \
    (const qor::types::vector_t<qor::any_struct_t>& settings, dremo_settings_compatibility::SettingsType type),  \
    (settings, type), (InVectorAny, InU32), unscoped)

// Converts application control rules, each with its category, to one blob and back. Both results
// are InOut kinds, so the blob or rule vector the caller passes in also travels to the stub. The
// element type is spelled out separately in the parameter list and in the kind list, so a change
// to the type touches both places.
#define SETMORPH_IEACRULESCONVERTER_METHODS(M)                                                                   \
  M(0, ConvertRulesToBlob,                                                                                       \
    (const qor::types::vector_t<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>& \
         rules,                                                                                                  \
     qor::blob_t* blob),                                                                                         \
    (rules, blob), (InVector<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>, \
                    InOutBlob),                                                                                  \
    unscoped)                                                                                                    \
  M(1, ConvertBlobToRules,                                                                                       \
    (const qor::blob_t& blob,                                                                                    \
     qor::types::vector_t<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>* rules), \
    (blob, rules),                                                                                               \
    (InBlob, InOutVector<dremo_settings_compatibility::orvo::EnterpriseApplicationControl::RuleWithCategory>),    \
    unscoped)

// The exporter's and the importer's methods, one per rule list: L(M, methodId, list, item).
#define SETMORPH_RULE_LISTS(L, M)                                                                          \
  L(M, 0, ScanExclusions, dremo_settings_compatibility::orvo::ExclusionsSettings::ScanExclusionSettings)   \
  L(M, 1, TrustedApplications,                                                                             \
    dremo_settings_compatibility::orvo::ExclusionsSettings::TrustedApplicationSettings)                    \
  L(M, 2, TrustedDevices, dremo_settings_compatibility::orvo::DeviceControl::TrustedDevice)                \
  L(M, 3, FileMonitorRules, dremo_settings_compatibility::orvo::SystemIntegrityMonitor::FileMonitorRule)   \
  L(M, 4, RegistryMonitorRules, dremo_settings_compatibility::orvo::SystemIntegrityMonitor::RegistryMonitorRule)

// Builds one export row from a rule list. The method name is Export joined to the list name by
// token pasting, so list 0 gives ExportScanExclusions with id 0, which lands in virtual slot 3.
// The items travel in only, as InVector<item>, and the call runs scoped, inside the caller's call
// scope.
#define SETMORPH_EXPORT_METHOD_ROW(M, id, list, item)                                                      \
  M(id, Export##list, (const qor::string16_t& filePath, const qor::types::vector_t<item>& items), (filePath, items), \
    (InString16, InVector<item>), scoped)
// Mirrors the export row with the same id and file path. It takes a pointer to the vector and
// marks it InOutVector, so the caller's vector goes to the stub and comes back.
// ImportTrustedDevices, for example, is id 2 and slot 5.
#define SETMORPH_IMPORT_METHOD_ROW(M, id, list, item)                                                     \
  M(id, Import##list, (const qor::string16_t& filePath, qor::types::vector_t<item>* items), (filePath, items), \
    (InString16, InOutVector<item>), scoped)

// Passes the export row builder and the caller's row macro M into the shared list table. That
// table calls SETMORPH_EXPORT_METHOD_ROW(M, id, list, item) once per rule list, yielding five M
// rows. Adding a list to SETMORPH_RULE_LISTS therefore adds an export method and an import method
// together.
#define SETMORPH_ISETTINGSEXPORTER_METHODS(M) SETMORPH_RULE_LISTS(SETMORPH_EXPORT_METHOD_ROW, M)
// Uses the same table with the import builder, so the importer's ids match the exporter's list by
// list. ExportRegistryMonitorRules and ImportRegistryMonitorRules are both id 4 in their own
// interfaces.
#define SETMORPH_ISETTINGSIMPORTER_METHODS(M) SETMORPH_RULE_LISTS(SETMORPH_IMPORT_METHOD_ROW, M)

// The unpacking of a parenthesized list.
#define SETMORPH_UNPACK(...) __VA_ARGS__

// An interface's own declaration of a row.
#define SETMORPH_DECLARE_REMOTABLE_METHOD(id, name, parameters, names, argument_kinds, scope) \
  virtual qor::result_t QOR_CALL name parameters = 0;
