/*
 * Decodes compact byte codes that describe types, and copies or destroys values of those types by
 * walking their codes. A code_reader_t reads little-endian words, varints and length-prefixed
 * ranges, and turns a bounded range into a type_descriptor_t whose code starts with a kind byte.
 * copy_one and destroy_one dispatch on that kind. They recurse through table entries, arrays,
 * structure members, vectors and optionals, and hand custom kinds to the operations held in table
 * slot 4. A failing copy destroys whatever it had already built before it rethrows, so the
 * destination ends up holding nothing half made.
 */
#include "qor/types/type_descriptor.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/typed_value.h"
#include "qor/types/vector.h"

namespace qor::types {

// Four bytes, lowest first: bytes 01 02 00 00 give 513.
uint32_t code_reader_t::u32() noexcept {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{byte()} << (8 * i);
  return value;
}

// Seven bits per byte, low group first, and a set high bit means another byte follows. For
// example, AC 02 gives 0x2C | 2 << 7 = 300.
uint32_t code_reader_t::varint() noexcept {
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = byte();
    value |= uint32_t{b & 0x7Fu} << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  // All five bytes carried the continuation bit, so the result is 0.
  return 0;
}

// Reads a length, then returns a reader over that many following bytes and moves past them. A
// length of 10 with 4 bytes left yields those 4 bytes and leaves this reader at its end.
code_reader_t code_reader_t::range() noexcept {
  const uint32_t length = varint();
  const uint8_t* const first = position_;
  // The comparison uses the remaining count, so no pointer past end_ is ever formed.
  position_ = static_cast<uint32_t>(end_ - position_) < length ? end_ : position_ + length;
  return code_reader_t(first, position_);
}

// Consumes the whole reader: a flags byte, a varint size, and then everything left is the code.
// Callers must bound the reader to exactly one type, as range() does.
type_descriptor_t code_reader_t::inline_descriptor(const type_ref_t* const* table) noexcept {
  type_descriptor_t type{};
  type.table = table;
  type.flags = byte();
  type.size = varint();
  type.code = position_;
  type.code_length = static_cast<uint32_t>(end_ - position_);
  position_ = end_;
  return type;
}

type_descriptor_t read_type_ref(const type_ref_t& ref) noexcept {
  // The length prefix bounds the encoded type; its own bytes take at most five.
  code_reader_t prefix(ref.encoded, ref.encoded + 5);
  const uint32_t length = prefix.varint();
  // The type's bytes start right after the prefix, however many bytes the prefix took.
  code_reader_t encoded(prefix.position(), prefix.position() + length);
  return encoded.inline_descriptor(ref.table);
}

namespace {

code_reader_t code_of(const type_descriptor_t& type) noexcept { return code_reader_t(type.code, type.code + type.code_length); }

const std::byte* at(const void* base, uint32_t offset) noexcept { return static_cast<const std::byte*>(base) + offset; }
std::byte* at(void* base, uint32_t offset) noexcept { return static_cast<std::byte*>(base) + offset; }

// Decodes the type referenced by a one-byte index into the descriptor's table.
type_descriptor_t table_entry(const type_descriptor_t& type, uint8_t index) noexcept { return read_type_ref(*type.table[index]); }

// The layout shared by every vector_t, whatever its element type.
struct raw_vector_t {
  std::byte* begin;
  std::byte* end;
  std::byte* capacity_end;
  abi_v1_allocator allocator;
};
// Vectors of every element type are read through this layout, and that relies on this equal size.
static_assert(sizeof(raw_vector_t) == sizeof(vector_t<std::byte>));

// An empty code counts as not an interface.
bool names_interface(const type_descriptor_t& type, uint8_t index) noexcept {
  const type_descriptor_t named = table_entry(type, index);
  return named.code_length != 0 && named.code[0] == kinds::interface;
}

// A null source is copied as null, and no reference is added for it.
void add_reference(void* destination, const void* source) noexcept {
  IObject* const object = *static_cast<IObject* const*>(source);
  *static_cast<IObject**>(destination) = object;
  if (object) object->AddRef();
}

void release_reference(void* value) noexcept {
  if (IObject* const object = *static_cast<IObject**>(value)) object->Release();
}

// For custom kinds, table slot 4 holds the copy and destroy operations rather than a type
// reference.
const custom_type_ops_t& custom_ops(const type_descriptor_t& type) noexcept {
  return *reinterpret_cast<const custom_type_ops_t*>(type.table[4]);
}

// One member of a member list: its offset and type.
struct member_t {
  uint32_t offset;
  type_descriptor_t type;
};

// Walks the members of one or two member lists in order.
class member_walker_t {
 public:
  member_walker_t(code_reader_t first, code_reader_t second, const type_ref_t* const* table) noexcept
      : lists_{first, second}, table_(table) {}

  // Each entry holds a name length byte, the name bytes (skipped), a varint offset and a
  // length-prefixed type. Once the first list runs out, the second one follows.
  bool next(member_t& member) noexcept {
    while (current_ < 2 && lists_[current_].at_end()) ++current_;
    if (current_ == 2) return false;
    code_reader_t& list = lists_[current_];
    const uint8_t name_length = list.byte();
    for (uint8_t i = 0; i < name_length; ++i) list.byte();
    member.offset = list.varint();
    code_reader_t encoded = list.range();
    member.type = encoded.inline_descriptor(table_);
    return true;
  }

 private:
  code_reader_t lists_[2];
  const type_ref_t* const* table_;
  // Index of the list being read; 2 means both lists are done.
  int current_ = 0;
};

// Skips one byte after the kind. Only derived structures carry a second member list.
member_walker_t members_of(const type_descriptor_t& type, code_reader_t& code, uint8_t kind) noexcept {
  code.byte();
  code_reader_t first = code.range();
  code_reader_t second = kind == kinds::derived_structure ? code.range() : code_reader_t(nullptr, nullptr);
  return member_walker_t(first, second, type.table);
}

// Copies the remaining members; undoes this member's copy when a later one fails.
void copy_members(member_walker_t walker, void* destination, const void* source) {
  // The walker is taken by value, so each recursion level keeps its own position. On failure, each
  // level destroys just its own member while the error unwinds, so the copied members are
  // destroyed last to first.
  member_t member;
  if (!walker.next(member)) return;
  copy_one(member.type, at(destination, member.offset), at(source, member.offset));
  try {
    copy_members(walker, destination, source);
  } catch (...) {
    destroy_one(member.type, at(destination, member.offset));
    throw;
  }
}

// Only these four codes construct anything. Any other code leaves the destination untouched.
void copy_primitive(uint8_t code, void* destination, const void* source) {
  switch (code) {
    case primitives::string8:
      ::new (destination) string8_t(*static_cast<const string8_t*>(source));
      break;
    case primitives::string16:
      ::new (destination) string16_t(*static_cast<const string16_t*>(source));
      break;
    case primitives::string32:
      ::new (destination) basic_string_t<char32_t>(*static_cast<const basic_string_t<char32_t>*>(source));
      break;
    case primitives::typed_value:
      ::new (destination) typed_value_t(*static_cast<const typed_value_t*>(source));
      break;
    default:
      break;
  }
}

void destroy_primitive(uint8_t code, void* value) noexcept {
  switch (code) {
    case primitives::string8:
      std::destroy_at(static_cast<string8_t*>(value));
      break;
    case primitives::string16:
      std::destroy_at(static_cast<string16_t*>(value));
      break;
    case primitives::string32:
      std::destroy_at(static_cast<basic_string_t<char32_t>*>(value));
      break;
    case primitives::typed_value:
      std::destroy_at(static_cast<typed_value_t*>(value));
      break;
    default:
      break;
  }
}

// A new vector from the source's allocator with room for exactly the source's elements.
void copy_vector(const type_descriptor_t& element, void* destination, const void* source) {
  const auto& from = *static_cast<const raw_vector_t*>(source);
  // Only the used bytes are copied, so the new capacity equals its size.
  const auto bytes = static_cast<uint32_t>(from.end - from.begin);
  // The copy draws its storage from the source's allocator.
  abi_v1_allocator allocator(from.allocator);
  std::byte* storage = nullptr;
  if (bytes != 0) {
    storage = static_cast<std::byte*>(allocator.allocate(bytes, 1));
    if (storage == nullptr) throw std::bad_alloc();
    // On failure, copy_range has already destroyed the elements it copied, so only the storage is
    // freed here.
    try {
      copy_range(element, from.begin, from.end, storage);
    } catch (...) {
      allocator.deallocate(storage, bytes, 1);
      throw;
    }
  }
  ::new (destination) raw_vector_t{storage, storage + bytes, storage + bytes, std::move(allocator)};
}

// Unlike the framework's own walker, the elements are destroyed too: a vector of strings
// would otherwise leak their blocks.
void destroy_vector(const type_descriptor_t& element, void* value) noexcept {
  auto& vector = *static_cast<raw_vector_t*>(value);
  // Elements are destroyed first. The block is then freed with its full capacity in bytes, and the
  // allocator member is ended last.
  destroy_range(element, vector.begin, vector.end);
  if (vector.begin) vector.allocator.deallocate(vector.begin, static_cast<uint32_t>(vector.capacity_end - vector.begin), 1);
  std::destroy_at(&vector);
}

}  // namespace

// Types flagged as plain bytes are copied as size bytes. All others are built by their kind's
// rule.
void copy_one(const type_descriptor_t& type, void* destination, const void* source) {
  if (type.flags & type_flags::plain_bytes) {
    if (type.size != 0) std::memcpy(destination, source, type.size);
    return;
  }
  code_reader_t code = code_of(type);
  const uint8_t kind = code.byte();
  switch (kind) {
    // The next byte picks a table entry, and the copy proceeds with the type decoded from it.
    case kinds::table_entry:
      copy_one(table_entry(type, code.byte()), destination, source);
      break;
    case kinds::primitive:
      copy_primitive(code.byte(), destination, source);
      break;
    case kinds::fixed_array: {
      const type_descriptor_t element = code.inline_descriptor(type.table);
      // The array spans type.size bytes, so its element count is that size divided by the element
      // size.
      copy_range(element, source, at(source, type.size), destination);
      break;
    }
    case kinds::structure:
    case kinds::derived_structure:
      copy_members(members_of(type, code, kind), destination, source);
      break;
    case kinds::interface:
      add_reference(destination, source);
      break;
    case kinds::named_type:
      if (names_interface(type, code.byte())) add_reference(destination, source);
      break;
    case kinds::vector:
      copy_vector(code.inline_descriptor(type.table), destination, source);
      break;
    case kinds::optional: {
      const type_descriptor_t value = code.inline_descriptor(type.table);
      // The presence byte sits right after the value: with an 8-byte value, it is byte 8. It is
      // copied whatever its state, and the value is copied only when that byte is nonzero.
      const std::byte present = *at(source, value.size);
      *at(destination, value.size) = present;
      if (present != std::byte{0}) copy_one(value, destination, source);
      break;
    }
    case kinds::custom:
      custom_ops(type).copy(destination, source);
      break;
    default:  // described types and pairs carry nothing to copy
      break;
  }
}

// Copies bytes / type.size elements from the front: 24 bytes of 8-byte elements give 3 copies. If
// one copy throws, the elements already copied are destroyed before the error goes on.
void copy_range(const type_descriptor_t& type, const void* first, const void* last, void* destination) {
  const auto bytes = static_cast<size_t>(static_cast<const std::byte*>(last) - static_cast<const std::byte*>(first));
  if (type.flags & type_flags::plain_bytes) {
    if (bytes != 0) std::memcpy(destination, first, bytes);
    return;
  }
  // A non-plain type of size 0 copies nothing.
  if (type.size == 0) return;
  const size_t count = bytes / type.size;
  size_t done = 0;
  try {
    for (; done < count; ++done) copy_one(type, at(destination, uint32_t(done * type.size)), at(first, uint32_t(done * type.size)));
  } catch (...) {
    destroy_range(type, destination, at(destination, uint32_t(done * type.size)));
    throw;
  }
}

// Mirrors copy_one kind by kind. Types flagged as having nothing to destroy are skipped at once.
void destroy_one(const type_descriptor_t& type, void* value) noexcept {
  if (type.flags & type_flags::nothing_to_destroy) return;
  code_reader_t code = code_of(type);
  const uint8_t kind = code.byte();
  switch (kind) {
    case kinds::table_entry:
      destroy_one(table_entry(type, code.byte()), value);
      break;
    case kinds::primitive:
      destroy_primitive(code.byte(), value);
      break;
    case kinds::fixed_array: {
      const type_descriptor_t element = code.inline_descriptor(type.table);
      destroy_range(element, value, at(value, type.size));
      break;
    }
    case kinds::structure:
    case kinds::derived_structure: {
      member_walker_t walker = members_of(type, code, kind);
      member_t member;
      while (walker.next(member)) destroy_one(member.type, at(value, member.offset));
      break;
    }
    case kinds::interface:
      release_reference(value);
      break;
    case kinds::named_type:
      if (names_interface(type, code.byte())) release_reference(value);
      break;
    case kinds::vector:
      destroy_vector(code.inline_descriptor(type.table), value);
      break;
    case kinds::optional: {
      const type_descriptor_t inner = code.inline_descriptor(type.table);
      // The inner value is destroyed only when the presence byte is set, and the byte itself is
      // left as it is.
      if (*at(value, inner.size) != std::byte{0}) destroy_one(inner, value);
      break;
    }
    case kinds::custom:
      custom_ops(type).destroy(value);
      break;
    default:
      break;
  }
}

// Walks backward from last one whole element at a time: 24 bytes of 8-byte elements are destroyed
// at offsets 16, 8 and then 0.
void destroy_range(const type_descriptor_t& type, void* first, void* last) noexcept {
  if ((type.flags & type_flags::nothing_to_destroy) || type.size == 0) return;
  auto* element = static_cast<std::byte*>(last);
  while (element - static_cast<std::byte*>(first) >= static_cast<std::ptrdiff_t>(type.size)) {
    element -= type.size;
    destroy_one(type, element);
  }
}

}  // namespace qor::types
