#pragma once

#include "qor/meta/struct_descriptor.h"

namespace qorhost::detail {

// Failures of the host's structure serializers: a value of the wrong type, and a held
// structure whose serId the metainfo provider does not know.
inline constexpr qor::result_t invalid_type = qor::make_result(0x8000005D);
inline constexpr qor::result_t meta_info_not_found = qor::make_result(0x80000076);

// What a field holds, from its code and flags.
enum class FieldKind {
  base,
  primitive,
  primitive_vector,
  structure_vector,
  nested_structure,
  holder,
  holder_vector,
  unknown,
};

inline FieldKind KindOf(const qor::FieldDescriptor& field) noexcept {
  namespace flags = qor::field_flags;
  switch (field.flags) {
    case 0:
    case flags::signed_integer:
      return field.code < qor::type_codes::first_ser_id ? FieldKind::primitive : FieldKind::unknown;
    case flags::vector:
      return FieldKind::primitive_vector;
    case flags::vector_of_structures:
      return FieldKind::structure_vector;
    case flags::nested_structure:
      return FieldKind::nested_structure;
    case flags::base_entry:
      return FieldKind::base;
    case flags::any_struct_field:
      return FieldKind::holder;
    case flags::vector_of_any_struct:
      return FieldKind::holder_vector;
    default:
      return FieldKind::unknown;
  }
}

// The descriptor of a structure held by value or of a base part; null when its slot is empty.
inline const qor::StructDescriptor* NestedDescriptor(const qor::FieldDescriptor& field) noexcept {
  const qor::NestedTypeRecord* record = field.nested();
  return record != nullptr && record->slot != nullptr ? *record->slot : nullptr;
}

// The descriptor of a vector's element structure; null when the accessor has none.
inline const qor::StructDescriptor* ElementDescriptor(const qor::FieldDescriptor& field) noexcept {
  const qor::StructDescriptor* element = nullptr;
  if (qor::failed(field.accessor()->ElementDescriptor(&element))) return nullptr;
  return element;
}

inline char* FieldAddress(void* object, const qor::FieldDescriptor& field) noexcept {
  return static_cast<char*>(object) + field.offset;
}

#define QORHOST_RETURN_IF_FAILED(expression)                           \
  do {                                                                 \
    if (const qor::result_t answer_ = (expression); qor::failed(answer_)) \
      return answer_;                                                  \
  } while (false)

// Calls `each` with every field of the structure, a base part's fields where the base entry
// stands, until one fails; a base without a descriptor is not found.
template <typename Each>
qor::result_t ForEachField(const qor::StructDescriptor* descriptor, Each&& each) {
  for (const qor::FieldDescriptor* field = descriptor->fields; !field->is_terminator(); ++field) {
    if (KindOf(*field) == FieldKind::base) {
      const qor::StructDescriptor* const base = NestedDescriptor(*field);
      if (base == nullptr) return qor::results::not_found;
      QORHOST_RETURN_IF_FAILED(ForEachField(base, each));
    } else {
      QORHOST_RETURN_IF_FAILED(each(*field));
    }
  }
  return qor::results::ok;
}

}  // namespace qorhost::detail
