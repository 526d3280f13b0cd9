#pragma once

#include <cstdint>

#include "qor/any_struct.h"
#include "qor/interfaces/object.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "schema/struct_traits.h"
#include "schema/vector_accessor_for.h"

// How a remoted method's arguments are described to the host's remoting serializer: a type
// record per argument and direction, and the signature that places each in the argument
// block. The codes and flags are those of the schema's field descriptors, with three flags
// of the argument block's own.
namespace qor::remoting {

using StructRef = struct_ref_t;

struct ArgumentType {
  uint32_t code;  // primitive code, or the serId of a structure
  uint32_t flags;
  uint32_t size;
  const VectorAccessor* accessor;  // of the element type for vectors, else null
};

// One argument of a signature; a signature ends with {null, 0}.
struct ArgumentEntry {
  const ArgumentType* type;
  uint32_t offset;
};

// The result code and at most nine arguments.
inline constexpr uint32_t max_signature_entries = 10;

// The descriptor of an element type as the schema registers it; null when it has none.
const StructDescriptor* FindSchemaDescriptor(uint32_t serId) noexcept;

template <typename S>
inline const DescriptorSlot schema_slot = FindSchemaDescriptor(schema::ser_id_v<S>);
inline constexpr DescriptorSlot no_element_slot = nullptr;

template <typename S>
inline constexpr schema::VectorAccessorFor<vector_t<S>, &schema_slot<S>> structure_vector_accessor{};

namespace argument_types {

inline constexpr uint32_t pointer_size = sizeof(void*);

inline constexpr ArgumentType placeholder{placeholder_code, argument_flags::nothing, 0, nullptr};
inline constexpr ArgumentType u32_through_pointer{type_codes::uint32, argument_flags::pointer_to_value, pointer_size,
                                                  nullptr};
inline constexpr ArgumentType u32{type_codes::uint32, 0, sizeof(uint32_t), nullptr};
inline constexpr ArgumentType u64{type_codes::uint64, 0, sizeof(uint64_t), nullptr};
inline constexpr ArgumentType bool_through_pointer{type_codes::boolean, argument_flags::pointer_to_value, pointer_size,
                                                   nullptr};
inline constexpr ArgumentType string8_through_pointer{type_codes::string8, argument_flags::pointer_to_value,
                                                      pointer_size, nullptr};
inline constexpr ArgumentType string16_through_pointer{type_codes::string16, argument_flags::pointer_to_value,
                                                       pointer_size, nullptr};
inline constexpr ArgumentType any_struct{type_codes::any_struct,
                                         field_flags::any_struct_field | argument_flags::through_pointer,
                                         sizeof(any_struct_t), nullptr};

inline constexpr schema::VectorAccessorFor<vector_t<any_struct_t>, &no_element_slot> any_struct_vector_accessor{};
inline constexpr schema::VectorAccessorFor<blob_t, &no_element_slot> bytes_accessor{};

inline constexpr ArgumentType any_struct_vector{type_codes::any_struct,
                                                field_flags::vector_of_any_struct | argument_flags::through_pointer,
                                                sizeof(vector_t<any_struct_t>), &any_struct_vector_accessor};
inline constexpr ArgumentType blob{type_codes::uint8, field_flags::vector | argument_flags::through_pointer,
                                   sizeof(blob_t), &bytes_accessor};

template <typename S>
inline constexpr ArgumentType structure_vector{schema::ser_id_v<S>,
                                               field_flags::vector_of_structures | argument_flags::through_pointer,
                                               sizeof(vector_t<S>), &structure_vector_accessor<S>};
// The proxy holds the reference itself, the stub a pointer to its own.
template <typename S>
inline constexpr ArgumentType structure_reference{schema::ser_id_v<S>, argument_flags::structure_reference,
                                                  sizeof(StructRef), nullptr};
template <typename S>
inline constexpr ArgumentType structure_reference_through_pointer{
    schema::ser_id_v<S>, argument_flags::structure_reference | argument_flags::through_pointer, sizeof(StructRef),
    nullptr};

}  // namespace argument_types

// The structure descriptor that hands a signature to the serializer: serId 0, no name, size
// 0, one field per entry with an empty name, and the terminator.
class SerializerDescriptor {
 public:
  // 0x80000046 when the signature has more entries than the descriptor holds.
  result_t Build(const ArgumentEntry* signature) noexcept;
  const StructDescriptor* get() const noexcept { return &descriptor_; }

 private:
  FieldDescriptor fields_[max_signature_entries + 1] = {};
  StructDescriptor descriptor_{0, nullptr, 0, fields_, nullptr};
};

}  // namespace qor::remoting
