/*
 * Keeps one value of several kinds in a fixed in-place buffer, tagged by a kind word. Every
 * assignment goes through construct, which copies the source, clears the old value with reset and
 * then builds the copy in the buffer. reset uses the kind to release an object reference or
 * destroy a string, structure or byte vector, and leaves the integer kinds as plain bytes. integer
 * reads any integer kind back, widened to 64 bits.
 */
#include "qor/types/variant.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qor::types {

void variant_t::reset() noexcept {
  // Checks the layout the class comment states: the 4-byte kind, then the 8-aligned buffer at
  // offset 8.
  static_assert(offsetof(variant_t, value_) == 8, "the value starts 8 bytes from the start of the variant");
  switch (kind_) {
    case object:
      if (IObject* const held = as_object()) held->Release();
      break;
    case string8:
      reinterpret_cast<string8_t*>(value_)->~string8_t();
      break;
    case string16:
      reinterpret_cast<string16_t*>(value_)->~string16_t();
      break;
    case structure:
      reinterpret_cast<any_struct_t*>(value_)->~any_struct_t();
      break;
    case plain_vector:
      reinterpret_cast<blob_t*>(value_)->~blob_t();
      break;
    default:
      break;
  }
  kind_ = empty;
}

// The copy is made before the current value goes, so that a source held by this variant
// stays valid while it is copied.
template <typename T>
void variant_t::construct(uint32_t kind, const T& source) {
  try {
    T copy(source);
    reset();
    ::new (static_cast<void*>(value_)) T(std::move(copy));
  } catch (...) {
    // A throw from the copy, before the first reset, still clears the old value here, so the
    // variant ends empty either way; kind_ is set only once the new value exists.
    reset();
    throw;
  }
  kind_ = kind;
}

void variant_t::assign_uint32(uint32_t value) noexcept { construct(uint32, value); }

namespace {

// The kinds run from the 8-bit to the 64-bit integer, the signed ones first.
template <typename Integer>
constexpr uint32_t IntegerKind() noexcept {
  // Example: int32_t is 4 bytes, so the step is 2, and it is signed, so 3 + 2 = 5, the int32 kind;
  // uint16_t gives 7 + 1 = 8.
  constexpr uint32_t width_step = sizeof(Integer) == 1 ? 0 : sizeof(Integer) == 2 ? 1 : sizeof(Integer) == 4 ? 2 : 3;
  return (std::is_signed_v<Integer> ? variant_t::int8 : variant_t::uint8) + width_step;
}

template <typename Integer>
uint64_t Widened(const unsigned char* value) noexcept {
  Integer held;
  std::memcpy(&held, value, sizeof held);
  if constexpr (std::is_signed_v<Integer>) {
    // Signed values pass through int64_t, so an int8 of -1 comes back as 0xFFFFFFFFFFFFFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(held));
  } else {
    return held;
  }
}

}  // namespace

template <typename Integer>
void variant_t::assign_integer(Integer value) noexcept {
  construct(IntegerKind<Integer>(), value);
}

// The template is defined only in this file, so these eight instantiations are the ones other
// files can call.
template void variant_t::assign_integer(int8_t) noexcept;
template void variant_t::assign_integer(int16_t) noexcept;
template void variant_t::assign_integer(int32_t) noexcept;
template void variant_t::assign_integer(int64_t) noexcept;
template void variant_t::assign_integer(uint8_t) noexcept;
template void variant_t::assign_integer(uint16_t) noexcept;
template void variant_t::assign_integer(uint32_t) noexcept;
template void variant_t::assign_integer(uint64_t) noexcept;

std::optional<uint64_t> variant_t::integer() const noexcept {
  switch (kind_) {
    case int8:
      return Widened<int8_t>(value_);
    case int16:
      return Widened<int16_t>(value_);
    case int32:
      return Widened<int32_t>(value_);
    case int64:
      return Widened<int64_t>(value_);
    case uint8:
      return Widened<uint8_t>(value_);
    case uint16:
      return Widened<uint16_t>(value_);
    case uint32:
      return Widened<uint32_t>(value_);
    case uint64:
      return Widened<uint64_t>(value_);
    default:
      return std::nullopt;
  }
}

void variant_t::assign_object(IObject* held) noexcept {
  // The new reference is taken before construct resets the old one, so assigning the object
  // already held never drops its count to zero in between.
  if (held != nullptr) held->AddRef();
  construct(object, held);
}

void variant_t::assign_string8(const string8_t& text) { construct(string8, text); }

void variant_t::assign_string16(const string16_t& text) { construct(string16, text); }

void variant_t::assign_structure(const any_struct_t& held) { construct(structure, held); }

void variant_t::assign_bytes(const blob_t& bytes) { construct(plain_vector, bytes); }

}  // namespace qor::types
