#pragma once

#include "components/compatibility_layer/settings_customizer.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// The facade wrapped for an edition whose host offers a settings customizer: the customizer
// may refuse settings before they reach the facade and narrows the lists it answers. Every
// other operation is the facade's.
class SettingsCompatibilityFacadeXelCustomize : public ISettingsCompatibilityFacade {
 public:
  using interfaces = qor::interface_map<ISettingsCompatibilityFacade>;

  // Takes the tracer from the locator (qor::GetInterfaceException without one) and takes
  // over both references, which a failed construction releases.
  SettingsCompatibilityFacadeXelCustomize(qor::IServiceLocator* locator,
                                          qor::objptr_t<ISettingsCompatibilityFacade> facade,
                                          qor::objptr_t<ISettingsCustomizer> customizer);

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
  // A refusal of any element applies none of them.
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                 SettingsType type) override;

 private:
  // Destruction releases the customizer, the facade, the tracer and the locator.
  LocatorTracerPair pair_;
  qor::objptr_t<ISettingsCompatibilityFacade> facade_;
  qor::objptr_t<ISettingsCustomizer> customizer_;
};

}  // namespace dremo_settings_compatibility
