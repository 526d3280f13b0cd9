#pragma once

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "qor/interfaces/localized_text_provider.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "qor/objptr.h"

namespace dremo_settings_compatibility {

// The older framework's task manager through the host's provider, which is released again.
// A failed look-up or call throws qor::CheckResultFailedException with its code (a look-up
// that succeeds without a provider with 0x80000001), a missing task manager
// qor::CheckFailedException.
TollenTaskManager* GetTaskManager(qor::IServiceLocator* locator);

// Gives the facade's texts their localized form; keeps the host's text provider.
struct DisplayNameProvider {
  qor::objptr_t<ILocalizedTextProvider> textProvider;
};

// The facade object of class 0xb2559cea. Its operations arrive with the facade and service
// objects; until then each answers 0x80000043 ("Not implemented").
class SettingsCompatibilityFacadeImpl : public ISettingsCompatibilityFacade {
 public:
  using interfaces = qor::interface_map<ISettingsCompatibilityFacade>;

  // Takes the tracer, the task manager and the text provider from the locator, each failure
  // throwing; takes over the factory reference.
  SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator, qor::objptr_t<ISettingsManagerFactory> factory);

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
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                 SettingsType type) override;

 private:
  // Declared in construction order; destruction releases the factory, then the text
  // provider, then the tracer and the locator. The task manager is borrowed.
  LocatorTracerPair pair_;
  TollenTaskManager* taskManager_;
  DisplayNameProvider displayNameProvider_;
  qor::objptr_t<ISettingsManagerFactory> factory_;
};

}  // namespace dremo_settings_compatibility
