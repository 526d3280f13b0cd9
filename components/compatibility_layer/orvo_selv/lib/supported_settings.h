#pragma once

// The supported settings of a settings type and their description names, built afresh on
// every call from the converter table in the order of the type's dispatch list, so that an
// id is listed exactly when the manager of the type can read, apply and adjust it.
#include <cstdint>

#include "components/compatibility_layer/settings_manager.h"
#include "converter_binding.h"
#include "qor/text/string_writer.h"
#include "qor/trace/trace_stream.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

// The entry of one settings id: its dependent profiles in a vector without allocator.
SettingsInfo MakeSettingsInfo(uint32_t settingsId, const std::vector<ProfileInfo>& dependentProfiles);

// The entries of the bound ids of the list, in its order; every vector without allocator.
template <template <uint32_t> class Binding, uint32_t... Ids>
qor::types::vector_t<SettingsInfo> BuildSupportedSettings(id_list<Ids...>) {
  qor::types::vector_t<SettingsInfo> supported;
  const auto entry = [&]<uint32_t Id>() {
    if constexpr (bound_converter<Binding, Id>)
      supported.push_back(MakeSettingsInfo(Id, ConverterTraitsOf<Id>::GetDependentProfiles()));
  };
  (entry.template operator()<Ids>(), ...);
  return supported;
}

// Each bound id of the list with the text that `text` makes of its description name; an
// empty function throws std::bad_function_call at the first entry.
template <template <uint32_t> class Binding, uint32_t... Ids>
SettingsDescriptions BuildSupportedSettingsDescriptions(id_list<Ids...>, const DescriptionTextFunction& text) {
  SettingsDescriptions descriptions;
  const auto entry = [&]<uint32_t Id>() {
    if constexpr (bound_converter<Binding, Id>) descriptions.emplace(Id, text(ConverterTraitsOf<Id>::GetDescriptionName()));
  };
  (entry.template operator()<Ids>(), ...);
  return descriptions;
}

// '{ "name": "' name '", "type": "' type '" }'; the flags are not written.
qor::string8_t ProfileInfoToTraceText(const ProfileInfo& profile);

// "[ ", the profiles' texts joined by ",", " ]".
qor::text::string_writer_t<qor::string8_t>& WriteDependentProfiles(qor::text::string_writer_t<qor::string8_t>& writer,
                                                                  const qor::types::vector_t<ProfileInfo>& profiles);

// "[ ", each entry as '{ "id": 0x' id ', "dependentProfiles": ' profiles ' }' joined by ",",
// " ]"; "[  ]" for an empty list.
qor::trace_stream_t& WriteSupportedSettings(qor::trace_stream_t& stream,
                                           const qor::types::vector_t<SettingsInfo>& supported);

}  // namespace dremo_settings_compatibility
