/*
 * Implements the customizing wrapper in three groups of operations. The two list operations let
 * the wrapped facade fill the caller's list first and then hand that same list to the customizer
 * to narrow in place. The three apply operations ask the customizer first and reach the facade
 * only if it agrees. The remaining operations forward straight to the facade. Inside the try
 * blocks a failed result is turned into an exception by Check and back into a result code by
 * qor::HandleCurrentException, which gets the locator and a method prefix; forwarding operations
 * catch nothing.
 */
#include "settings_compatibility_facade_xel_customize.h"

#include <utility>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"

namespace dremo_settings_compatibility {

namespace {
// The file name and the values below are what a failed Check reports as its location; each call
// site has its own value, so a trace tells which call failed.
constexpr const char* decorator_file =
    "components/compatibility_layer/orvo_selv/lib/settings_compatibility_facade_xel_customize";
constexpr int32_t check_apply_line = 856;
constexpr int32_t check_apply_task_line = 869;
constexpr int32_t task_list_line = 882;
constexpr int32_t filter_task_list_line = 883;
constexpr int32_t supported_line = 896;
constexpr int32_t filter_supported_line = 897;

namespace prefix {
// Each prefix begins the traced text for exceptions caught in its method.
constexpr char apply_settings[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::ApplySettings] ";
constexpr char apply_task_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::ApplyTaskSettings] ";
constexpr char get_current_task_list[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::GetCurrentTaskList] ";
constexpr char get_supported_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::GetSupportedSettings] ";
constexpr char apply_aggregated_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeXelCustomize::ApplyAggregatedSettings] ";
}  // namespace prefix

// Gives the try blocks one path for failures: a failed code becomes an exception that carries it,
// and any other result returns normally.
void Check(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(decorator_file, line, "QOR_SUCCEEDED(_result)", result);
}

}  // namespace

// Members are initialised in declaration order, so pair_ takes the locator before the two
// references are moved in.
SettingsCompatibilityFacadeXelCustomize::SettingsCompatibilityFacadeXelCustomize(
    qor::IServiceLocator* locator, qor::objptr_t<ISettingsCompatibilityFacade> facade,
    qor::objptr_t<ISettingsCustomizer> customizer)
    : pair_(locator), facade_(std::move(facade)), customizer_(std::move(customizer)) {}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSupportedSettings(
    qor::types::vector_t<SettingsInfo>* settings, SettingsType type) {
  try {
    // A failing facade ends the call before the customizer runs; whatever the facade already put
    // in the list stays there.
    Check(facade_->GetSupportedSettings(settings, type), supported_line);
    // The customizer works on the very list the caller gets back, so what it removes is gone for
    // the caller.
    Check(customizer_->FilterSupportedSettings(*settings, type), filter_supported_line);
    return qor::results::ok;
  } catch (...) {
    // Catches Check's exceptions and anything thrown by the facade or customizer, answering the
    // code that HandleCurrentException derives.
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_supported_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplySettings(const qor::any_struct_t& settings,
                                                                     SettingsType type) {
  try {
    // A refusal is thrown and so traced with the prefix, unlike the refusals in
    // ApplyAggregatedSettings.
    Check(customizer_->CheckApplySettings(settings, type), check_apply_line);
    // The facade's own result, success or failure, is answered as it is, without a Check.
    return facade_->ApplySettings(settings, type);
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::apply_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplyTaskSettings(const qor::string8_t& taskId,
                                                                         const qor::any_struct_t& settings) {
  try {
    // As in ApplySettings, the task's settings reach the facade only once the customizer accepts
    // them.
    Check(customizer_->CheckApplyTaskSettings(taskId, settings), check_apply_task_line);
    return facade_->ApplyTaskSettings(taskId, settings);
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::apply_task_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) {
  try {
    // The customizer sees the task list only after the facade succeeded.
    Check(facade_->GetCurrentTaskList(tasks), task_list_line);
    // Filtering happens in the caller's vector, after the facade has appended its tasks.
    Check(customizer_->FilterTaskList(*tasks), filter_task_list_line);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_current_task_list);
  }
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::ApplyAggregatedSettings(
    const qor::types::vector_t<qor::any_struct_t>& settings, SettingsType type) {
  // A refusal is answered as it is, untraced; only a customizer that throws is traced.
  try {
    for (const qor::any_struct_t& element : settings) {
      // Every element is checked before any is applied. With three elements where the second is
      // refused, the second's code is returned, the third is never checked and the facade is not
      // called.
      const qor::result_t checked = customizer_->CheckApplySettings(element, type);
      if (qor::failed(checked)) return checked;
    }
    // The whole list goes to the facade unchanged once every element has passed.
    return facade_->ApplyAggregatedSettings(settings, type);
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::apply_aggregated_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSupportedSettingsDescription(uint32_t settingsId,
                                                                                       SettingsType type,
                                                                                       qor::string16_t* description) {
  // No try block: an exception the wrapped facade lets out is not caught here.
  return facade_->GetSupportedSettingsDescription(settingsId, type, description);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSettings(uint32_t settingsId, qor::any_struct_t* settings,
                                                                   SettingsType type) {
  return facade_->GetSettings(settingsId, settings, type);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetSettingsInfo(uint32_t settingsId, SettingsInfo* info,
                                                                       SettingsType type) {
  return facade_->GetSettingsInfo(settingsId, info, type);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::DeletePolicyProfile(const qor::string8_t& profileType) {
  return facade_->DeletePolicyProfile(profileType);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskSettings(const qor::string8_t& taskId,
                                                                       qor::any_struct_t* settings) {
  return facade_->GetTaskSettings(taskId, settings);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info,
                                                                   qor::bool_t withProgress) {
  return facade_->GetTaskInfo(taskId, info, withProgress);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoById(uint32_t taskId, TaskInfo* info) {
  return facade_->GetTaskInfoById(taskId, info);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                                              qor::any_struct_t* statistics) {
  return facade_->GetTaskInfoByRuntimeId(runtimeId, info, statistics);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskInfoByProfileName(const qor::string8_t& profileName,
                                                                                TaskInfo* info) {
  return facade_->GetTaskInfoByProfileName(profileName, info);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::DeleteTask(const qor::string8_t& taskId) {
  return facade_->DeleteTask(taskId);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::GetTaskStatistics(const qor::string8_t& profileName,
                                                                         qor::any_struct_t* statistics) {
  return facade_->GetTaskStatistics(profileName, statistics);
}

qor::result_t SettingsCompatibilityFacadeXelCustomize::IsSupportedTaskStatistics(const qor::string8_t& profileName,
                                                                                 qor::bool_t* supported) {
  return facade_->IsSupportedTaskStatistics(profileName, supported);
}

}  // namespace dremo_settings_compatibility
