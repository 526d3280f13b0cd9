#pragma once

#include <memory>

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "components/compatibility_layer/settings_manager.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "components/compatibility_layer/tollen/catalogue.h"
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
  // The text keyed by the profile's name: from "Common_special", else from "Common" (which
  // may be the "[LOC ERROR] " text).
  qor::string16_t operator()(const cTmProfileInfo& profile) const;

  qor::objptr_t<ILocalizedTextProvider> textProvider;
};

// The facade object of class 0xb2559cea. Every operation answers a result code: no exception
// leaves it.
class SettingsCompatibilityFacadeImpl : public ISettingsCompatibilityFacade {
 public:
  using interfaces = qor::interface_map<ISettingsCompatibilityFacade>;

  // Takes the tracer, the task manager and the text provider from the locator, each failure
  // throwing; takes over the factory reference.
  SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator, qor::objptr_t<ISettingsManagerFactory> factory);

  // Appends the entries whose components are installed to the list.
  qor::result_t QOR_CALL GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings, SettingsType type) override;
  qor::result_t QOR_CALL GetSupportedSettingsDescription(uint32_t settingsId, SettingsType type,
                                                         qor::string16_t* description) override;
  qor::result_t QOR_CALL GetSettings(uint32_t settingsId, qor::any_struct_t* settings, SettingsType type) override;
  // Answered for every id of the type's list, installed or not.
  qor::result_t QOR_CALL GetSettingsInfo(uint32_t settingsId, SettingsInfo* info, SettingsType type) override;
  qor::result_t QOR_CALL ApplySettings(const qor::any_struct_t& settings, SettingsType type) override;
  qor::result_t QOR_CALL DeletePolicyProfile(const qor::string8_t& profileType) override;
  // All elements through one context, saved together once every element is applied.
  qor::result_t QOR_CALL ApplyAggregatedSettings(const qor::types::vector_t<qor::any_struct_t>& settings,
                                                 SettingsType type) override;

  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) override;
  // A task whose profile this call created loses it again when the apply or the save fails.
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
  // Appends the product's tasks that a type-2 settings entry depends on; the list is not
  // cleared first.
  qor::result_t QOR_CALL GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) override;
  qor::result_t QOR_CALL GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info, qor::bool_t withProgress) override;
  qor::result_t QOR_CALL GetTaskInfoById(uint32_t taskId, TaskInfo* info) override;
  // A task without a statistics object is a failure.
  qor::result_t QOR_CALL GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                qor::any_struct_t* statistics) override;
  // An unknown name answers the task manager's own code.
  qor::result_t QOR_CALL GetTaskInfoByProfileName(const qor::string8_t& profileName, TaskInfo* info) override;
  // Runs no support check: the task manager guards which profiles may go.
  qor::result_t QOR_CALL DeleteTask(const qor::string8_t& taskId) override;
  // A task without a statistics object is a failure.
  qor::result_t QOR_CALL GetTaskStatistics(const qor::string8_t& profileName, qor::any_struct_t* statistics) override;
  qor::result_t QOR_CALL IsSupportedTaskStatistics(const qor::string8_t& profileName, qor::bool_t* supported) override;

 private:
  std::unique_ptr<SettingsManager> CreateManager(SettingsType type) const;
  // The task manager's whole profile tree; a failed read throws with its code at `line`.
  void ReadProfileTree(cTmProfileTree& tree, int32_t line) const;
  // Settings of the level-preset ids applied under type 5 carry a level, derived by LevelOf.
  static bool CarriesLevel(uint32_t settingsId, SettingsType type) noexcept;
  uint32_t LevelOf(const qor::any_struct_t& settings) const;
  // Removes the profile that a failed ApplyTaskSettings created; a failed removal is traced.
  void RemoveCreatedTask(const qor::string8_t& profileName) const noexcept;

  // Declared in construction order; destruction releases the factory, then the text
  // provider, then the tracer and the locator. The task manager is borrowed.
  LocatorTracerPair pair_;
  TollenTaskManager* taskManager_;
  DisplayNameProvider displayNameProvider_;
  qor::objptr_t<ISettingsManagerFactory> factory_;
};

}  // namespace dremo_settings_compatibility
