#pragma once

// What the settings manager knows of each converter without its class: the compatibility
// structure, the profiles it works on, its description name and the trace prefixes of its
// functors. The generated converter_table.h specialises ConverterTraits for every converter
// from one row of converter_table.txt.
#include <cstdint>
#include <span>
#include <vector>

#include "qor/text/utf8_to_utf16_iterator.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace dremo_settings_compatibility {

// One dependent profile of the table: the profile's name and type in the task manager.
struct DependentProfileRow {
  const char* name;
  const char* type;
  bool required;
};

// How the task routes reach a converter's component settings.
enum class TaskKind {
  // With the task's own profile, or the converter's profile for the plain routes.
  profile,
  // With the task's own profile only.
  named,
  // The converter's profile either way.
  plain,
  // Never converted: the envelope carries the default structure.
  defaults,
  // No task routes.
  none,
};

// New records of the rows in order, installed false.
std::vector<ProfileInfo> MakeDependentProfiles(std::span<const DependentProfileRow> rows);

// The records copied in order into a framework vector without allocator (process heap).
qor::types::vector_t<ProfileInfo> ToProfileVector(const std::vector<ProfileInfo>& profiles);

template <typename Converter>
struct ConverterTraits;

// The operations every specialisation offers over its row.
template <typename Row>
struct ConverterTraitsOperations {
  // A new list on every call; the caller owns it.
  static std::vector<ProfileInfo> GetDependentProfiles() { return MakeDependentProfiles(Row::dependent_profiles); }
  static qor::string16_t GetDescriptionName() {
    return qor::text::utf8_to_utf16_string(qor::string8_t(Row::description_name));
  }
};

// The settings ids of one dispatch list, in the list's order.
template <uint32_t... Ids>
struct id_list {};

// The converter class of a settings id; specialised by the generated table.
template <uint32_t Id>
struct ConverterClassOf;

template <uint32_t Id>
using ConverterTraitsOf = ConverterTraits<typename ConverterClassOf<Id>::type>;

}  // namespace dremo_settings_compatibility
