#pragma once

// The task helpers of every task converter and the functors through which the dispatch runs
// them. A helper converts a whole task envelope against the task's product profile: the
// header first, the component settings through the converter second, and for the
// framework-scheduled task the scheduler's schedule last. The binding's task entries, for the
// converters whose task routes may take the task's own profile:
//
//   static Settings ReadTask(Converter&, IProfileSettingsAccess&, const ProfileInfo& task);
//   static void ApplyTask(Converter&, const Settings&, IProfileSettingsAccess&, const qor::string8_t& name);
#include <exception>
#include <utility>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "components/compatibility_layer/settings_manager.h"
#include "converter_binding.h"
#include "converters/task_converter.h"
#include "qor/any_struct.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/service_locator.h"
#include "qor/meta/settings_helper.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct TaskHelpers {
  // Whether the with-name routes hand the task's profile to the converter.
  static constexpr bool profile_aware = Traits::task_kind == TaskKind::profile || Traits::task_kind == TaskKind::named;
  static constexpr bool converted = Traits::task_kind != TaskKind::defaults;

  // `name` is the task's profile name for the with-name route, null for the plain one.
  static void ApplyTask(qor::IServiceLocator* locator, const Task::Settings& envelope, IProfileSettingsAccess& context,
                        const qor::string8_t* name) {
    const Task::Header& header = envelope.header;
    TaskHeadersConverter::ApplyHeader(locator, header, context.GetProfileForWrite(header.name));
    if constexpr (converted) {
      auto converter = Binding::Make(locator);
      const auto& settings = *static_cast<const typename Traits::Settings*>(envelope.settings.object());
      if constexpr (profile_aware) {
        if (name != nullptr) {
          Binding::ApplyTask(converter, settings, context, *name);
        } else {
          Binding::Apply(converter, settings, context);
        }
      } else {
        Binding::Apply(converter, settings, context);
      }
    }
    if (!TaskHeadersConverter::IsQorScheduledTask(header.type)) return;
    // The context keeps the modifier for its save step; one that cannot be built was traced.
    auto modifier = TaskHeadersConverter::CreateQorTaskScheduleModifier(locator, header.name, header.type,
                                                                        header.schedule);
    if (modifier) context.StoreObject(header.name, qor::objptr_t<qor::IObject>::attach(modifier.detach()));
  }

  // `withName` hands the task's profile to a profile-aware converter.
  static Task::Settings GetTask(qor::IServiceLocator* locator, const ProfileInfo& task, IProfileSettingsAccess& context,
                                const DisplayNameFunction& displayName, bool withName) {
    Task::Settings envelope;
    envelope.header = TaskHeadersConverter::GetHeader(locator, context[task.name], displayName);
    envelope.settings = compatibility_layer::CreateSettingsObject(locator, Traits::settings_id);
    if constexpr (converted) {
      auto converter = Binding::Make(locator);
      auto& held = *static_cast<typename Traits::Settings*>(envelope.settings.object());
      if constexpr (profile_aware) {
        held = withName ? Binding::ReadTask(converter, context, task) : Binding::Read(converter, context);
      } else {
        held = Binding::Read(converter, context);
      }
    }
    if (TaskHeadersConverter::IsQorScheduledTask(envelope.header.type))
      envelope.header.schedule =
          TaskHeadersConverter::GetScheduleFromQorScheduler(locator, envelope.header.name, envelope.header.type);
    return envelope;
  }
};

namespace detail {

template <typename Traits, typename Binding>
qor::types::vector_t<ProfileInfo> ApplyTaskEnvelope(qor::IServiceLocator* locator, const qor::any_struct_t& envelope,
                                                    IProfileSettingsAccess& context, const qor::string8_t* name,
                                                    const char* prefix) {
  const auto& settings = *static_cast<const Task::Settings*>(envelope.object());
  try {
    TaskHelpers<Traits, Binding>::ApplyTask(locator, settings, context, name);
  } catch (const std::exception&) {
    qor::HandleCurrentException(locator, prefix);
    throw qor::ResultCodeException(error_codes::eConversionFailed);
  }
  return ToProfileVector(Traits::GetDependentProfiles());
}

template <typename Traits, typename Binding>
qor::any_struct_t GetTaskEnvelope(qor::IServiceLocator* locator, const ProfileInfo& task,
                                  IProfileSettingsAccess& context, const DisplayNameFunction& displayName,
                                  bool withName) {
  qor::any_struct_t envelope = compatibility_layer::CreateSettingsObject(locator, schema::ser_id_v<Task::Settings>);
  *static_cast<Task::Settings*>(envelope.object()) =
      TaskHelpers<Traits, Binding>::GetTask(locator, task, context, displayName, withName);
  return envelope;
}

}  // namespace detail

// Every std::exception of the helper is traced at 300 under the functor's prefix and becomes
// 0xA07F0001. Answers the converter's dependent profiles.
template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct ApplyTaskSettingsFunctor {
  static qor::types::vector_t<ProfileInfo> Call(qor::IServiceLocator* locator, const qor::any_struct_t& envelope,
                                                IProfileSettingsAccess& context) {
    return detail::ApplyTaskEnvelope<Traits, Binding>(locator, envelope, context, nullptr, Traits::apply_task_prefix);
  }
};

template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct ApplyTaskSettingsWithNameFunctor {
  static qor::types::vector_t<ProfileInfo> Call(qor::IServiceLocator* locator, const qor::any_struct_t& envelope,
                                                IProfileSettingsAccess& context, const qor::string8_t& name) {
    return detail::ApplyTaskEnvelope<Traits, Binding>(locator, envelope, context, &name,
                                                      Traits::apply_task_with_name_prefix);
  }
};

// A new envelope filled through the helper. Catches nothing.
template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct GetTaskSettingsFunctor {
  static qor::any_struct_t Call(qor::IServiceLocator* locator, const ProfileInfo& task, IProfileSettingsAccess& context,
                                const DisplayNameFunction& displayName) {
    return detail::GetTaskEnvelope<Traits, Binding>(locator, task, context, displayName, false);
  }
};

template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct GetTaskSettingsWithNameFunctor {
  static qor::any_struct_t Call(qor::IServiceLocator* locator, const ProfileInfo& task, IProfileSettingsAccess& context,
                                const DisplayNameFunction& displayName) {
    return detail::GetTaskEnvelope<Traits, Binding>(locator, task, context, displayName, true);
  }
};

}  // namespace dremo_settings_compatibility
