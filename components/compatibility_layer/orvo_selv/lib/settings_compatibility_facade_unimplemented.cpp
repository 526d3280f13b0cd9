/*
 * Gives every facade operation a body that ignores all its arguments and answers
 * qor::results::not_implemented, so a derived facade object overrides only the operations it
 * supports and inherits this answer for the rest. No output argument is ever written, so a list,
 * string or struct the caller passed keeps whatever it held before the call. No body throws or
 * touches a locator, tracer or task manager, so these answers reach the caller untraced.
 */
#include "settings_compatibility_facade_unimplemented.h"

namespace dremo_settings_compatibility {

// The list is neither cleared nor appended to; a caller that reads it without checking the result
// sees its own earlier contents.
qor::result_t UnimplementedSettingsCompatibilityFacade::GetSupportedSettings(qor::types::vector_t<SettingsInfo>*,
                                                                             SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetSupportedSettingsDescription(uint32_t, SettingsType,
                                                                                        qor::string16_t*) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetSettings(uint32_t, qor::any_struct_t*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetSettingsInfo(uint32_t, SettingsInfo*, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::ApplySettings(const qor::any_struct_t&, SettingsType) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::DeletePolicyProfile(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskSettings(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

// Nothing is applied and no profile is created, so there is nothing to remove afterwards.
qor::result_t UnimplementedSettingsCompatibilityFacade::ApplyTaskSettings(const qor::string8_t&,
                                                                          const qor::any_struct_t&) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetCurrentTaskList(qor::types::vector_t<TaskInfo>*) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskInfo(const qor::string8_t&, TaskInfo*, qor::bool_t) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskInfoById(uint32_t, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskInfoByRuntimeId(uint32_t, TaskInfo*,
                                                                               qor::any_struct_t*) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskInfoByProfileName(const qor::string8_t&, TaskInfo*) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::DeleteTask(const qor::string8_t&) {
  return qor::results::not_implemented;
}

qor::result_t UnimplementedSettingsCompatibilityFacade::GetTaskStatistics(const qor::string8_t&, qor::any_struct_t*) {
  return qor::results::not_implemented;
}

// `supported` stays unset, so the result has to be checked before the flag is read.
qor::result_t UnimplementedSettingsCompatibilityFacade::IsSupportedTaskStatistics(const qor::string8_t&, qor::bool_t*) {
  return qor::results::not_implemented;
}

// The elements are not looked at, whatever the list's length, including an empty list.
qor::result_t UnimplementedSettingsCompatibilityFacade::ApplyAggregatedSettings(
    const qor::types::vector_t<qor::any_struct_t>&, SettingsType) {
  return qor::results::not_implemented;
}

}  // namespace dremo_settings_compatibility
