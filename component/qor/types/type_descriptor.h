#pragma once

// Run-time type descriptions by a compact byte code, so that values known only through such
// a description can be copied and destroyed generically.
//
// Encoded form of a type: the flags byte, the size as a varint, then the byte code. The byte
// code is one node starting with a kind byte (the `kinds` below). Varints are unsigned, seven
// bits per byte, least significant group first, at most five bytes; a range is a varint
// length followed by that many bytes.
#include <cstdint>

namespace qor::types {

struct type_ref_t;

struct type_descriptor_t {
  // The types this one refers to by index; for a custom type entry 4 is its operations
  // object instead. Null when none.
  const type_ref_t* const* table;
  uint32_t size;
  uint8_t flags;
  const uint8_t* code;
  uint32_t code_length;
};

namespace type_flags {
inline constexpr uint8_t nothing_to_destroy = 0x04;
inline constexpr uint8_t plain_bytes = 0x08;
}  // namespace type_flags

// A referenced type: its encoded form (a varint length, then that many bytes of encoded
// type) and the type's own table.
struct type_ref_t {
  const uint8_t* encoded;
  const type_ref_t* const* table;
};

namespace kinds {
inline constexpr uint8_t table_entry = 0;  // byte index
inline constexpr uint8_t primitive = 1;    // byte primitive code
inline constexpr uint8_t described = 2;    // inline descriptor; nothing to do
inline constexpr uint8_t fixed_array = 3;  // inline descriptor of the element
inline constexpr uint8_t structure = 4;    // byte, range with a member list
inline constexpr uint8_t derived_structure = 5;  // byte base index, two member-list ranges
inline constexpr uint8_t interface = 6;    // u32, two varint indexes, range
inline constexpr uint8_t vector = 7;       // inline descriptor of the element
inline constexpr uint8_t optional = 8;     // inline descriptor; presence byte after the value
inline constexpr uint8_t named_type = 9;   // byte index; an interface when that type is one
inline constexpr uint8_t pair = 10;        // two inline-descriptor ranges; nothing to do
inline constexpr uint8_t custom = 11;      // operations at table entry 4
}  // namespace kinds

namespace primitives {
inline constexpr uint8_t empty = 0;
inline constexpr uint8_t string8 = 7;
inline constexpr uint8_t string16 = 8;
inline constexpr uint8_t string32 = 9;
inline constexpr uint8_t int32 = 20;
inline constexpr uint8_t uint32 = 21;
inline constexpr uint8_t typed_value = 32;
}  // namespace primitives

// The operations object of a custom type: slot 0 copies, slot 2 destroys; slot 1 (moving)
// is not used by the walkers.
struct custom_type_ops_t {
  virtual void copy(void* destination, const void* source) const = 0;
  virtual void move(void* destination, void* source) const = 0;
  virtual void destroy(void* value) const = 0;
};

// Reads the byte code of a descriptor. Descriptors are constant data built with the
// program, so nothing is validated beyond not reading past the code.
class code_reader_t {
 public:
  code_reader_t(const uint8_t* first, const uint8_t* last) noexcept : position_(first), end_(last) {}

  bool at_end() const noexcept { return position_ >= end_; }
  const uint8_t* position() const noexcept { return position_; }
  const uint8_t* end() const noexcept { return end_; }

  // 0 past the end.
  uint8_t byte() noexcept { return at_end() ? 0 : *position_++; }
  uint32_t u32() noexcept;
  // A fifth byte that still announces a sixth makes the value 0.
  uint32_t varint() noexcept;
  // The next range as a reader of its own; this reader moves past it.
  code_reader_t range() noexcept;
  // Flags byte, size varint and the rest of this reader as the byte code.
  type_descriptor_t inline_descriptor(const type_ref_t* const* table) noexcept;

 private:
  const uint8_t* position_;
  const uint8_t* end_;
};

// The descriptor of a referenced type, with the reference's table.
type_descriptor_t read_type_ref(const type_ref_t& ref) noexcept;

// Copy-constructs the value at `destination` from `source`. Throws std::bad_alloc when
// memory runs out; a value copied in parts (structure members, array elements) is undone
// before the exception leaves.
void copy_one(const type_descriptor_t& type, void* destination, const void* source);
// The values of [first, last), a stride of the type's size apart, into `destination`; a
// failure destroys the copies already made, the most recent first.
void copy_range(const type_descriptor_t& type, const void* first, const void* last, void* destination);
void destroy_one(const type_descriptor_t& type, void* value) noexcept;
// Elements from the last to the first.
void destroy_range(const type_descriptor_t& type, void* first, void* last) noexcept;

}  // namespace qor::types
