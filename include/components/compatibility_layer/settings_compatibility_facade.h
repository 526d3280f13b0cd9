/*
 * Declares the module's entry interface as pure virtual QOR_CALL methods over qor::IObject,
 * identified by its iid. Settings are addressed by a numeric id plus a SettingsType and travel as
 * qor::any_struct_t. Tasks are addressed by string id, numeric id, runtime id or profile name and
 * described by TaskInfo. Results are written through pointer parameters, so the caller passes
 * storage it owns.
 */
#pragma once

// The facade of the translation module: every settings and task operation that the host
// and the management side ask of it. Each operation answers a result code and throws nothing.
#include <cstdint>

#include "components/compatibility_layer/settings_type.h"
#include "qor/any_struct.h"
#include "qor/interfaces/object.h"
#include "qor/types/scalars.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

// These are only forward-declared, so code that fills or reads these records must include their
// definitions.
struct SettingsInfo;
struct TaskInfo;

struct ISettingsCompatibilityFacade : qor::IObject {
  static constexpr uint32_t iid = 0x77ed233du;

  // The list for the given type is written through the pointer; GetSupportedSettingsDescription
  // gives a 16-bit text for one id of that type.
  virtual qor::result_t QOR_CALL GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings,
                                                      SettingsType type) = 0;
  virtual qor::result_t QOR_CALL GetSupportedSettingsDescription(uint32_t settingsId, SettingsType type,
                                                                 qor::string16_t* description) = 0;
  virtual qor::result_t QOR_CALL GetSettings(uint32_t settingsId, qor::any_struct_t* settings, SettingsType type) = 0;
  virtual qor::result_t QOR_CALL GetSettingsInfo(uint32_t settingsId, SettingsInfo* info, SettingsType type) = 0;
  virtual qor::result_t QOR_CALL ApplySettings(const qor::any_struct_t& settings, SettingsType type) = 0;
  virtual qor::result_t QOR_CALL DeletePolicyProfile(const qor::string8_t& profileType) = 0;
  // Task settings are keyed by the string task id alone, with no SettingsType, unlike GetSettings.
  virtual qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) = 0;
  virtual qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId,
                                                   const qor::any_struct_t& settings) = 0;
  virtual qor::result_t QOR_CALL GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) = 0;
  virtual qor::result_t QOR_CALL GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info,
                                             qor::bool_t withProgress) = 0;
  // These are lookups by keys other than the string id. The runtime-id form also takes a second
  // any_struct_t output.
  virtual qor::result_t QOR_CALL GetTaskInfoById(uint32_t taskId, TaskInfo* info) = 0;
  virtual qor::result_t QOR_CALL GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                        qor::any_struct_t* statistics) = 0;
  virtual qor::result_t QOR_CALL GetTaskInfoByProfileName(const qor::string8_t& profileName, TaskInfo* info) = 0;
  virtual qor::result_t QOR_CALL DeleteTask(const qor::string8_t& taskId) = 0;
  virtual qor::result_t QOR_CALL GetTaskStatistics(const qor::string8_t& profileName,
                                                   qor::any_struct_t* statistics) = 0;
  virtual qor::result_t QOR_CALL IsSupportedTaskStatistics(const qor::string8_t& profileName,
                                                           qor::bool_t* supported) = 0;
  // Takes several settings structures of one SettingsType in a single call, where ApplySettings
  // takes one.
  virtual qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                         SettingsType type) = 0;
};

}  // namespace dremo_settings_compatibility
