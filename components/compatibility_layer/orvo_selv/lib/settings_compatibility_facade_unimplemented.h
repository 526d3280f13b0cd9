/*
 * Declares a base for facade objects that supplies an override of each facade operation, so a
 * derived object compiles and answers something for every operation before it implements them all.
 * The class is meant only to be derived from: its constructor and destructor are protected, so no
 * object of this type alone can be created or destroyed from outside.
 */
#pragma once

#include "components/compatibility_layer/settings_compatibility_facade.h"

namespace dremo_settings_compatibility {

// The facade operations that the facade objects do not offer yet: each answers 0x80000043
// ("Not implemented"). A facade object overrides an operation once it arrives.
class UnimplementedSettingsCompatibilityFacade : public ISettingsCompatibilityFacade {
 public:
  // Each declaration matches the interface's signature exactly, so a derived class that overrides
  // it replaces this answer with its own.
  qor::result_t QOR_CALL GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings, SettingsType type) override;
  qor::result_t QOR_CALL GetSupportedSettingsDescription(uint32_t settingsId, SettingsType type,
                                                         qor::string16_t* description) override;
  qor::result_t QOR_CALL GetSettings(uint32_t settingsId, qor::any_struct_t* settings, SettingsType type) override;
  qor::result_t QOR_CALL GetSettingsInfo(uint32_t settingsId, SettingsInfo* info, SettingsType type) override;
  qor::result_t QOR_CALL ApplySettings(const qor::any_struct_t& settings, SettingsType type) override;
  qor::result_t QOR_CALL DeletePolicyProfile(const qor::string8_t& profileType) override;
  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) override;
  qor::result_t QOR_CALL GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info, qor::bool_t withProgress) override;
  qor::result_t QOR_CALL GetTaskInfoById(uint32_t taskId, TaskInfo* info) override;
  qor::result_t QOR_CALL GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                qor::any_struct_t* statistics) override;
  qor::result_t QOR_CALL GetTaskInfoByProfileName(const qor::string8_t& profileName, TaskInfo* info) override;
  qor::result_t QOR_CALL DeleteTask(const qor::string8_t& taskId) override;
  qor::result_t QOR_CALL GetTaskStatistics(const qor::string8_t& profileName, qor::any_struct_t* statistics) override;
  qor::result_t QOR_CALL IsSupportedTaskStatistics(const qor::string8_t& profileName, qor::bool_t* supported) override;
  // Declared last here; order among overrides does not matter, since each one replaces the
  // interface's operation by signature.
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                 SettingsType type) override;

 protected:
  // Protected, so only a derived facade object can construct this base.
  UnimplementedSettingsCompatibilityFacade() = default;
  // Protected, so code outside derived classes cannot destroy an object through this type.
  ~UnimplementedSettingsCompatibilityFacade() = default;
};

}  // namespace dremo_settings_compatibility
