#include "settings_compatibility_facade_xel_customize.h"

#include <utility>

namespace dremo_settings_compatibility {

SettingsCompatibilityFacadeXelCustomize::SettingsCompatibilityFacadeXelCustomize(
    qor::IServiceLocator* locator, qor::objptr_t<ISettingsCompatibilityFacade> facade,
    qor::objptr_t<ISettingsCustomizer> customizer)
    : pair_(locator), facade_(std::move(facade)), customizer_(std::move(customizer)) {}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSupportedSettings(qor::types::vector_t<SettingsInfo>*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSupportedSettingsDescription(uint32_t, SettingsType,
                                                                               qor::string16_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSettings(uint32_t, qor::any_struct_t*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSettingsInfo(uint32_t, SettingsInfo*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplySettings(const qor::any_struct_t&, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::DeletePolicyProfile(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskSettings(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplyTaskSettings(const qor::string8_t&, const qor::any_struct_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetCurrentTaskList(qor::types::vector_t<TaskInfo>*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfo(const qor::string8_t&, TaskInfo*, qor::bool_t) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoById(uint32_t, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoByRuntimeId(uint32_t, TaskInfo*, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoByProfileName(const qor::string8_t&, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::DeleteTask(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskStatistics(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::IsSupportedTaskStatistics(const qor::string8_t&, qor::bool_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>&,
                                                                       SettingsType) {
  return qor::results::not_implemented;
}

}  // namespace dremo_settings_compatibility
