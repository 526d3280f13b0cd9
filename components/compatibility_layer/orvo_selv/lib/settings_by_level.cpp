/*
 * Answers two questions about settings levels: which level given settings correspond to, and what
 * settings a level's preset yields. Both reads go through WithLevelAccessor, which builds a
 * SettingsManager for the type, collects the dependent profiles of its supported settings, looks
 * up the task manager and wraps them in a SettingsByLevelAccessor whose profile reads return a
 * preset. The manager and the accessor live only while the callback runs. GetLevelBySettings
 * reuses AdjustSettingsToLevel to produce the candidate settings for each level.
 */
#include "settings_by_level.h"

#include "components/compatibility_layer/settings_manager.h"
#include "legacy_settings_facade.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/objclient.h"
#include "settings_by_level_tm_accessor.h"
#include "settings_dispatch.h"
#include "settings_level_detection.h"

namespace compatibility_layer {

namespace {

constexpr const char* levels_file = "components/compatibility_layer/orvo_selv/lib/settings_by_level";
constexpr int32_t task_manager_line = 260;
// Every GetSettingsByLevel read uses this type, whatever type the requested id belongs to.
constexpr dremo_settings_compatibility::SettingsType level_settings{5};
// Levels 5, 6 and 7 read the presets 0, 1 and 2 without switching the profiles on.
constexpr uint32_t first_unswitched_level = 5;
constexpr uint32_t last_unswitched_level = 7;

// Every failure throws, with `caller` appended to the exception: a missing provider is reported as
// no_interface, a failed GetTaskManager with its own result, and a null task manager as a plain
// check failure.
TollenTaskManager* TaskManagerFor(qor::IServiceLocator* locator, const char* caller) {
  const auto provider = qor::GetInterface<ITaskManagerProvider>(locator);
  TollenTaskManager* taskManager = nullptr;
  const qor::result_t answered =
      provider ? provider->GetTaskManager(&taskManager) : qor::results::no_interface;
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(levels_file, task_manager_line, "QOR_SUCCEEDED(_result)", answered)
        << caller;
  if (taskManager == nullptr) throw qor::CheckFailedException(levels_file, task_manager_line) << caller;
  return taskManager;
}

// The manager of the type, and an accessor of the level's presets over its dependent profiles.
template <typename Use>
void WithLevelAccessor(qor::IServiceLocator* locator, dremo_settings_compatibility::SettingsType type, uint32_t level,
                       const char* caller, Use&& use) {
  dremo_settings_compatibility::SettingsManager manager(locator, type,
                                                        dremo_settings_compatibility::ConverterRoutes());
  const auto profiles = dremo_settings_compatibility::CollectDependentProfiles(manager.GetSupportedSettings());
  TollenTaskManager* taskManager = TaskManagerFor(locator, caller);
  // Example: level 6 gives accessor level 6 - 5 = 1 with the profiles left as they are; level 2
  // stays 2 and level 4 stays 4, and both of those switch each profile on.
  const bool unswitched = level >= first_unswitched_level && level <= last_unswitched_level;
  SettingsByLevelAccessor accessor(unswitched ? level - first_unswitched_level : level, locator, type, profiles,
                                   taskManager, !unswitched);
  use(manager, accessor);
}

}  // namespace

uint32_t GetLevelBySettings(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                            dremo_settings_compatibility::SettingsType type) {
  // The overload receives a function that turns a level into the caller's settings applied onto
  // that level's preset, so each candidate is built through a full AdjustSettingsToLevel call.
  return GetLevelBySettings(locator, settings, type, [&](uint32_t level) {
    qor::any_struct_t adjusted;
    AdjustSettingsToLevel(adjusted, locator, settings, level, type);
    return adjusted;
  });
}

void GetSettingsByLevel(qor::any_struct_t& out, qor::IServiceLocator* locator, uint32_t settingsId, uint32_t level) {
  WithLevelAccessor(locator, level_settings, level, "compatibility_layer::GetSettingsByLevel",
                    [&](auto& manager, auto& accessor) { out = manager.GetSettings(settingsId, accessor); });
}

void AdjustSettingsToLevel(qor::any_struct_t& out, qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                           uint32_t level, dremo_settings_compatibility::SettingsType type) {
  WithLevelAccessor(locator, type, level, "compatibility_layer::AdjustSettingsToLevel",
                    [&](auto& manager, auto& accessor) { out = manager.AdjustSettingsToLevel(settings, accessor); });
}

}  // namespace compatibility_layer
