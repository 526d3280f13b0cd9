#include "qor/types/variant.h"

#include <cstddef>
#include <new>
#include <utility>

namespace qor::types {

void variant_t::reset() noexcept {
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
    reset();
    throw;
  }
  kind_ = kind;
}

void variant_t::assign_uint32(uint32_t value) noexcept { construct(uint32, value); }

void variant_t::assign_object(IObject* held) noexcept {
  if (held != nullptr) held->AddRef();
  construct(object, held);
}

void variant_t::assign_string8(const string8_t& text) { construct(string8, text); }

void variant_t::assign_string16(const string16_t& text) { construct(string16, text); }

void variant_t::assign_structure(const any_struct_t& held) { construct(structure, held); }

void variant_t::assign_bytes(const blob_t& bytes) { construct(plain_vector, bytes); }

}  // namespace qor::types
