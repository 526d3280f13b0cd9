#include "settings_compatibility_facade_impl.h"

#include "qor/exception/exception.h"
#include "qor/objclient.h"

namespace dremo_settings_compatibility {

namespace {
constexpr const char* facade_file = "settings_compatibility_facade_impl";
constexpr int32_t provider_line = 57;
constexpr int32_t task_manager_call_line = 60;
constexpr int32_t task_manager_line = 61;
constexpr const char* succeeded_check = "QOR_SUCCEEDED(_result)";
}  // namespace

TollenTaskManager* GetTaskManager(qor::IServiceLocator* locator) {
  qor::objptr_t<ITaskManagerProvider> provider;
  const qor::result_t looked_up = qor::TryGetInterface(locator, provider);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(facade_file, provider_line, succeeded_check, looked_up);
  // A provider missing despite success would be called through null.
  if (!provider)
    throw qor::CheckResultFailedException(facade_file, provider_line, succeeded_check, qor::results::no_interface);
  TollenTaskManager* taskManager = nullptr;
  const qor::result_t answered = provider->GetTaskManager(&taskManager);
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(facade_file, task_manager_call_line, succeeded_check, answered);
  if (taskManager == nullptr) throw qor::CheckFailedException(facade_file, task_manager_line);
  return taskManager;
}

SettingsCompatibilityFacadeImpl::SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator,
                                                                 qor::objptr_t<ISettingsManagerFactory> factory)
    : pair_(locator),
      taskManager_(GetTaskManager(locator)),
      displayNameProvider_{qor::GetInterface<ILocalizedTextProvider>(locator)},
      factory_(std::move(factory)) {}

qor::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettings(qor::types::vector_t<SettingsInfo>*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettingsDescription(uint32_t, SettingsType,
                                                                               qor::string16_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSettings(uint32_t, qor::any_struct_t*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSettingsInfo(uint32_t, SettingsInfo*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplySettings(const qor::any_struct_t&, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::DeletePolicyProfile(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskSettings(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplyTaskSettings(const qor::string8_t&, const qor::any_struct_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetCurrentTaskList(qor::types::vector_t<TaskInfo>*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfo(const qor::string8_t&, TaskInfo*, qor::bool_t) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoById(uint32_t, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByRuntimeId(uint32_t, TaskInfo*, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByProfileName(const qor::string8_t&, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::DeleteTask(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskStatistics(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::IsSupportedTaskStatistics(const qor::string8_t&, qor::bool_t*) {
  return qor::results::not_implemented;
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>&,
                                                                       SettingsType) {
  return qor::results::not_implemented;
}

}  // namespace dremo_settings_compatibility
