#pragma once

// How the settings manager reaches a converter class. Each converter binds its settings id
// next to its class:
//
//   template <>
//   struct ConverterFor<0x609e877e> {
//     // The converter object, built per call from the locator and destroyed after it.
//     static orvo::RemediationEngineSettingsConverter Make(qor::IServiceLocator* locator);
//     // The settings read from the context's profiles.
//     static orvo::RemediationEngine::Settings Read(orvo::RemediationEngineSettingsConverter& converter,
//                                                   IProfileSettingsAccess& context);
//     // The settings written into the profiles that the context hands out for writing.
//     static void Apply(orvo::RemediationEngineSettingsConverter& converter,
//                       const orvo::RemediationEngine::Settings& settings, IProfileSettingsAccess& context);
//   };
//
// The task routes call entries of the same binding. The structure, the profiles, the
// description and the lists that hold the id come from the converter table. An id without a
// binding is absent from every list and map and answers as an id outside the lists. The
// dispatch, the supported lists and the functors take the binding as a template, so that
// tests bind ids to converters of their own.
#include <cstdint>

#include "converter_table.h"

namespace dremo_settings_compatibility {

template <uint32_t Id>
struct ConverterFor;

// Whether the binding has a converter for the id. The translation unit that instantiates the
// dispatch sees every binding before it asks.
template <template <uint32_t> class Binding, uint32_t Id>
concept bound_converter = requires { sizeof(Binding<Id>); };

}  // namespace dremo_settings_compatibility
