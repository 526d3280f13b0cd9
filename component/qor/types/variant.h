#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qor/any_struct.h"
#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace qor::types {

// The framework's variant: a kind word and, 8 bytes from the start, the value. Only the
// kinds below own what they hold; every other kind is plain data.
class variant_t {
 public:
  enum kind_t : uint32_t {
    empty = 0,
    // The integers, signed and unsigned, each held at its own width.
    int8 = 3,
    int16 = 4,
    int32 = 5,
    int64 = 6,
    uint8 = 7,
    uint16 = 8,
    uint32 = 9,
    uint64 = 10,
    // A counted interface reference.
    object = 13,
    string8 = 14,
    string16 = 15,
    // A structure with its descriptor and allocator.
    structure = 17,
    // A vector of plain elements; here a byte vector.
    plain_vector = 0x1007,
  };

  variant_t() noexcept = default;
  variant_t(const variant_t&) = delete;
  variant_t& operator=(const variant_t&) = delete;
  ~variant_t() { reset(); }

  // Releases what the current kind owns. The variant is empty afterwards, so a second reset
  // or the destructor cannot release it again.
  void reset() noexcept;

  // Each stores a copy (or a new reference) in place of the current value. A copy that
  // throws (std::bad_alloc) leaves the variant empty.
  void assign_uint32(uint32_t value) noexcept;
  // Stores the integer under the kind of its type: one of the eight integer types of the kinds.
  template <typename Integer>
  void assign_integer(Integer value) noexcept;
  void assign_object(IObject* object) noexcept;
  void assign_string8(const string8_t& text);
  void assign_string16(const string16_t& text);
  void assign_structure(const any_struct_t& structure);
  void assign_bytes(const blob_t& bytes);

  uint32_t kind() const noexcept { return kind_; }
  // The value of an integer kind, sign-extended from a signed one; nothing for any other kind.
  std::optional<uint64_t> integer() const noexcept;
  // The value of the matching kind; undefined for any other kind.
  uint32_t as_uint32() const noexcept { return *reinterpret_cast<const uint32_t*>(value_); }
  IObject* as_object() const noexcept { return *reinterpret_cast<IObject* const*>(value_); }
  const string8_t& as_string8() const noexcept { return *reinterpret_cast<const string8_t*>(value_); }
  const string16_t& as_string16() const noexcept { return *reinterpret_cast<const string16_t*>(value_); }
  const any_struct_t& as_structure() const noexcept { return *reinterpret_cast<const any_struct_t*>(value_); }
  const blob_t& as_bytes() const noexcept { return *reinterpret_cast<const blob_t*>(value_); }

 private:
  template <typename T>
  void construct(uint32_t kind, const T& source);

  static constexpr size_t value_size = [] {
    size_t size = sizeof(string8_t);
    for (size_t s : {sizeof(string16_t), sizeof(any_struct_t), sizeof(blob_t), sizeof(void*)}) size = s > size ? s : size;
    return size;
  }();

  uint32_t kind_ = empty;
  alignas(8) unsigned char value_[value_size];
};

}  // namespace qor::types
