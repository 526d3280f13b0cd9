/*
 * Routes each settings call, by settings type and id, to the functor instantiated for that id and
 * the given converter binding. Every operation first lets a list helper pick the type's list of
 * ids, and CallIfEqual then runs the templated lambda for the id equal to settingsId, where
 * Binding<Id> and ConverterTraitsOf<Id> fix the functor at compile time. Each operation hands its
 * helper a not-implemented message of its own. SettingsRoutes gathers the seven static operations
 * into a table of function pointers, so a caller can use one binding's dispatch without naming the
 * template.
 */
#pragma once

// The settings operations of the dispatch over one binding of converters, and the routes that
// hand them to a settings manager. The task routes join them with the task functors.
#include <cstdint>

#include "call_if_equal.h"
#include "components/compatibility_layer/settings_manager.h"
#include "settings_functors.h"
#include "supported_settings.h"
#include "task_functors.h"

namespace dremo_settings_compatibility {

// The pointer types match SettingsDispatch's static functions one for one, so a binding's whole
// dispatch can be passed around as a single value.
struct SettingsRoutes {
  qor::any_struct_t (*getSettings)(SettingsType type, uint32_t settingsId, qor::IServiceLocator* locator,
                                   IProfileSettingsAccess& context);
  qor::types::vector_t<ProfileInfo> (*applySettings)(SettingsType type, uint32_t settingsId,
                                                     qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                                                     IProfileSettingsAccess& context);
  qor::any_struct_t (*adjustSettingsToLevel)(SettingsType type, uint32_t settingsId, qor::IServiceLocator* locator,
                                             const qor::any_struct_t& settings, IProfileSettingsAccess& context);
  // The task operations: types 2 and 6 with the task's profile, type 3 without.
  qor::any_struct_t (*getTaskSettings)(SettingsType type, uint32_t settingsId, qor::IServiceLocator* locator,
                                       const ProfileInfo& task, IProfileSettingsAccess& context,
                                       const DisplayNameFunction& displayName);
  qor::types::vector_t<ProfileInfo> (*applyTaskSettings)(SettingsType type, uint32_t settingsId,
                                                         qor::IServiceLocator* locator,
                                                         const qor::any_struct_t& envelope,
                                                         IProfileSettingsAccess& context,
                                                         const qor::string8_t& name);
  // Depends on the type alone; no locator or context is needed.
  qor::types::vector_t<SettingsInfo> (*supportedSettings)(SettingsType type);
  SettingsDescriptions (*supportedSettingsDescriptions)(SettingsType type, const DescriptionTextFunction& text);
};

// Binding is a template over the id, so each id in a list selects its own binding specialisation.
template <template <uint32_t> class Binding>
struct SettingsDispatch {
  static qor::any_struct_t GetSettings(SettingsType type, uint32_t settingsId, qor::IServiceLocator* locator,
                                       IProfileSettingsAccess& context) {
    // ForSettingsList picks the list for `type` and calls the lambda with it; CallIfEqual compares
    // settingsId with each id of that list and runs the inner lambda for the match.
    return ForSettingsList<qor::any_struct_t>(type, u"SettingsManager::GetSettings: Not implemented", [&](auto list) {
      return CallIfEqual<qor::any_struct_t, Binding>(list, settingsId, [&]<uint32_t Id>() {
        // Id is a compile-time value here, so the functor, its converter traits and its binding
        // are chosen per id when the template is instantiated.
        return GetSettingsFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, context);
      });
    });
  }

  static qor::types::vector_t<ProfileInfo> ApplySettings(SettingsType type, uint32_t settingsId,
                                                         qor::IServiceLocator* locator,
                                                         const qor::any_struct_t& settings,
                                                         IProfileSettingsAccess& context) {
    using Result = qor::types::vector_t<ProfileInfo>;
    return ForSettingsList<Result>(type, u"SettingsManager::ApplySettings: Not implemented", [&](auto list) {
      return CallIfEqual<Result, Binding>(list, settingsId, [&]<uint32_t Id>() {
        // The settings and the context are passed on by reference; the functor's list of
        // ProfileInfo is answered unchanged.
        return ApplySettingsFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, settings, context);
      });
    });
  }

  static qor::any_struct_t AdjustSettingsToLevel(SettingsType type, uint32_t settingsId,
                                                 qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                                                 IProfileSettingsAccess& context) {
    return ForSettingsList<qor::any_struct_t>(
        type, u"SettingsManager::AdjustSettingsToLevel: Not implemented", [&](auto list) {
          return CallIfEqual<qor::any_struct_t, Binding>(list, settingsId, [&]<uint32_t Id>() {
            // Same route as ApplySettings, but the functor answers the adjusted settings instead
            // of profiles.
            return AdjustSettingsToLevelFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, settings, context);
          });
        });
  }

  static qor::any_struct_t GetTaskSettings(SettingsType type, uint32_t settingsId, qor::IServiceLocator* locator,
                                           const ProfileInfo& task, IProfileSettingsAccess& context,
                                           const DisplayNameFunction& displayName) {
    constexpr const char16_t* not_implemented = u"SettingsManager::GetTaskSettings: Not implemented";
    // Types 2 and 6 take the task lists served by the with-name functors, and every other type
    // takes the plain task list; both kinds of functor get the task and displayName.
    if (type == 2 || type == 6)
      return ForTaskListWithName<qor::any_struct_t>(type, not_implemented, [&](auto list) {
        return CallIfEqual<qor::any_struct_t, Binding>(list, settingsId, [&]<uint32_t Id>() {
          return GetTaskSettingsWithNameFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, task, context,
                                                                                          displayName);
        });
      });
    return ForTaskList<qor::any_struct_t>(type, not_implemented, [&](auto list) {
      return CallIfEqual<qor::any_struct_t, Binding>(list, settingsId, [&]<uint32_t Id>() {
        return GetTaskSettingsFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, task, context, displayName);
      });
    });
  }

  // `name` is used by types 2 and 6 only.
  static qor::types::vector_t<ProfileInfo> ApplyTaskSettings(SettingsType type, uint32_t settingsId,
                                                             qor::IServiceLocator* locator,
                                                             const qor::any_struct_t& envelope,
                                                             IProfileSettingsAccess& context,
                                                             const qor::string8_t& name) {
    using Result = qor::types::vector_t<ProfileInfo>;
    constexpr const char16_t* not_implemented = u"SettingsManager::ApplyTaskSettings: Not implemented";
    // Only the with-name functors get `name`; the plain functors for the other types get just the
    // envelope and the context.
    if (type == 2 || type == 6)
      return ForTaskListWithName<Result>(type, not_implemented, [&](auto list) {
        return CallIfEqual<Result, Binding>(list, settingsId, [&]<uint32_t Id>() {
          return ApplyTaskSettingsWithNameFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, envelope,
                                                                                            context, name);
        });
      });
    return ForTaskList<Result>(type, not_implemented, [&](auto list) {
      return CallIfEqual<Result, Binding>(list, settingsId, [&]<uint32_t Id>() {
        return ApplyTaskSettingsFunctor<ConverterTraitsOf<Id>, Binding<Id>>::Call(locator, envelope, context);
      });
    });
  }

  static qor::types::vector_t<SettingsInfo> SupportedSettings(SettingsType type) {
    using Result = qor::types::vector_t<SettingsInfo>;
    // The lambda captures nothing: the supported list follows from the type's id list and Binding
    // alone.
    return ForSettingsList<Result>(type, u"SettingsManager::GetSupportedSettings: Not implemented",
                                   [](auto list) { return BuildSupportedSettings<Binding>(list); });
  }

  static SettingsDescriptions SupportedSettingsDescriptions(SettingsType type, const DescriptionTextFunction& text) {
    // `text` is handed through to build each description; the list again comes from the type
    // alone.
    return ForSettingsList<SettingsDescriptions>(
        type, u"SettingsManager::GetSupportedSettingsDescriptions: Not implemented",
        [&](auto list) { return BuildSupportedSettingsDescriptions<Binding>(list, text); });
  }

  // A constant-initialised table, so it needs no set-up at run time; each Binding instantiation
  // has its own table.
  static constexpr SettingsRoutes routes = {&GetSettings,       &ApplySettings,     &AdjustSettingsToLevel,
                                            &GetTaskSettings,   &ApplyTaskSettings, &SupportedSettings,
                                            &SupportedSettingsDescriptions};
};

// The routes of the module's converters.
const SettingsRoutes& ConverterRoutes() noexcept;

}  // namespace dremo_settings_compatibility
