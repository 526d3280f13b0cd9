#pragma once

#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/platform.h"
#include "qor/result.h"
#include "qor/types/scalars.h"

// The schema's description of a compatibility structure, read in place by every module that
// was handed a descriptor. All of it is constant data of the schema module.
namespace qor {

struct StructDescriptor;

// One per structure: where references between descriptors lead, never to a descriptor itself.
using DescriptorSlot = const StructDescriptor*;

// The five operations that create, copy, move and destroy instances of one structure. Only
// `Create` allocates; the others work in memory the caller owns. `Construct` and `CopyAssign`
// report a failure by throwing std::bad_alloc or std::length_error, with nothing built or the
// target unchanged; `Create` answers null instead.
struct TypeOps {
  // A copy of `source`, or the default instance when `source` is null.
  virtual void QOR_CALL Construct(void* place, const void* source) const = 0;
  // A new instance in memory from `allocator`; null when it cannot be made.
  virtual void* QOR_CALL Create(const void* source, IAllocator* allocator) const = 0;
  // Runs the destructor; the memory stays with the caller.
  virtual void QOR_CALL Destroy(void* object) const = 0;
  virtual void QOR_CALL CopyAssign(const void* source, void* target) const = 0;
  // Leaves `source` a valid, possibly empty, instance. Always true.
  virtual bool_t QOR_CALL MoveAssign(void* source, void* target) const = 0;
};

// The operations of one vector field. None throws.
struct VectorAccessor {
  virtual result_t QOR_CALL Resize(void* vector, uint32_t count) const = 0;
  virtual result_t QOR_CALL Size(const void* vector, uint32_t* out) const = 0;
  virtual result_t QOR_CALL At(void* vector, uint32_t index, void** out) const = 0;
  // Not found when the elements are no registered structure.
  virtual result_t QOR_CALL ElementDescriptor(const StructDescriptor** out) const = 0;
  virtual result_t QOR_CALL ElementSize(uint32_t* out) const = 0;
};

// Type record of a structure held by value or of a base part.
struct NestedTypeRecord {
  uint32_t format;  // 2
  uint32_t reserved1;
  uint32_t flags;    // the field's flags
  uint32_t format2;  // 2
  uint32_t size;     // size of the nested structure
  uint32_t reserved5;
  const DescriptorSlot* slot;
  uint32_t reserved7;
};

struct FieldDescriptor {
  // Primitive type code, or the serId of the structure held, contained or derived from.
  uint32_t code;
  // Null only in the base-structure entry and the terminator.
  const char* name;
  uint32_t flags;
  uint32_t offset;
  uint32_t size;
  uint32_t reserved5;
  uint32_t reserved6;
  // A NestedTypeRecord for structures by value and the base entry, a VectorAccessor for
  // vectors, null otherwise.
  const void* typeRecord;
  uint32_t reserved8;

  bool is_terminator() const noexcept { return code == 0; }
  const NestedTypeRecord* nested() const noexcept { return static_cast<const NestedTypeRecord*>(typeRecord); }
  const VectorAccessor* accessor() const noexcept { return static_cast<const VectorAccessor*>(typeRecord); }
};

struct StructDescriptor {
  uint32_t serId;
  const char* name;
  uint32_t size;
  const FieldDescriptor* fields;  // ends with the terminator row
  const TypeOps* typeOps;
};

// One row of a provider's table.
struct DescriptorTableRow {
  uint32_t serId;
  const StructDescriptor* descriptor;
};

namespace type_codes {
inline constexpr uint32_t any_struct = 0x01;
inline constexpr uint32_t uint8 = 0x0f;
inline constexpr uint32_t uint16 = 0x11;
inline constexpr uint32_t uint32 = 0x12;
inline constexpr uint32_t uint64 = 0x13;
inline constexpr uint32_t string8 = 0x21;
inline constexpr uint32_t boolean = 0x26;
inline constexpr uint32_t datetime = 0x27;
inline constexpr uint32_t string16 = 0x40;
// Codes from here on are serIds.
inline constexpr uint32_t first_ser_id = 0x100;
}  // namespace type_codes

namespace field_flags {
inline constexpr uint32_t signed_integer = 0x1000;
inline constexpr uint32_t vector = 0x2000;
inline constexpr uint32_t structure = 0x10000;
inline constexpr uint32_t runtime_type = 0x20000;
inline constexpr uint32_t base = 0x40000;
inline constexpr uint32_t inline_structure = 0x20000000;

// The combinations the schema writes.
inline constexpr uint32_t vector_of_structures = 0x12000;
inline constexpr uint32_t nested_structure = 0x20010000;
inline constexpr uint32_t base_entry = 0x20040080;
inline constexpr uint32_t any_struct_field = 0x30000;
inline constexpr uint32_t vector_of_any_struct = 0x32000;
}  // namespace field_flags

inline constexpr FieldDescriptor terminator_field = {0, nullptr, 0xFFFFFFFFu, 0, 0, 0, 0, nullptr, 0};

}  // namespace qor
