#pragma once

// The functors through which the dispatch runs a converter for the settings operations: they
// create the output, build the context that the converter sees and the converter object, call
// it, and decide which failures become 0xA07F0001 ("Conversion failed").
#include <exception>
#include <utility>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/profile_settings_access.h"
#include "converter_binding.h"
#include "profile_settings_contexts.h"
#include "qor/any_struct.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/service_locator.h"
#include "qor/meta/settings_helper.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

// Reads the product's settings into a new structure of the converter's id. Catches nothing:
// the converter's exceptions reach the caller as thrown, the created structure released.
template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct GetSettingsFunctor {
  static qor::any_struct_t Call(qor::IServiceLocator* locator, IProfileSettingsAccess& store) {
    qor::any_struct_t settings = compatibility_layer::CreateSettingsObject(locator, Traits::settings_id);
    ReadOnlyProfileSettingsAccess context(store);
    auto converter = Binding::Make(locator);
    *static_cast<typename Traits::Settings*>(settings.object()) = Binding::Read(converter, context);
    return settings;
  }
};

// Writes the held structure into the profiles the store hands out for writing; saving is the
// caller's. Every std::exception of the converter is traced at 300 under the functor's prefix
// and becomes 0xA07F0001. Answers the converter's dependent profiles.
template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct ApplySettingsFunctor {
  static qor::types::vector_t<ProfileInfo> Call(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                                                IProfileSettingsAccess& store) {
    try {
      SavingProfileSettingsAccess context(store, store, store);
      auto converter = Binding::Make(locator);
      Binding::Apply(converter, *static_cast<const typename Traits::Settings*>(settings.object()), context);
    } catch (const std::exception&) {
      qor::HandleCurrentException(locator, Traits::apply_prefix);
      throw qor::ResultCodeException(error_codes::eConversionFailed);
    }
    return ToProfileVector(Traits::GetDependentProfiles());
  }
};

// Writes the settings into the store without saving, then reads them back from the store.
template <typename Traits, typename Binding = ConverterFor<Traits::settings_id>>
struct AdjustSettingsToLevelFunctor {
  static qor::any_struct_t Call(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                                IProfileSettingsAccess& store) {
    NonSavingProfileSettingsAccess context(store, store);
    ApplySettingsFunctor<Traits, Binding>::Call(locator, settings, context);
    return GetSettingsFunctor<Traits, Binding>::Call(locator, store);
  }
};

}  // namespace dremo_settings_compatibility
