/*
 * Implements the type-erased vector operations for one concrete Vector type. Callers holding only
 * a void pointer can resize it, count and reach its elements, and learn the element size and,
 * through ElementSlot, the element descriptor. Each method checks its pointers first and answers
 * invalid_argument on null.
 */
#pragma once

#include "qor/exception/handle_exception.h"
#include "qor/meta/struct_descriptor.h"
#include "qor/result.h"

namespace schema {

// The accessor of one vector type. `ElementSlot` is the element structure's descriptor slot,
// or a slot that stays null for elements that are no registered structure.
template <typename Vector, const qor::DescriptorSlot* ElementSlot>
class VectorAccessorFor final : public qor::VectorAccessor {
  using element_type = typename Vector::value_type;

 public:
  constexpr VectorAccessorFor() noexcept = default;

  qor::result_t QOR_CALL Resize(void* vector, uint32_t count) const override {
    if (vector == nullptr) return qor::results::invalid_argument;
    try {
      static_cast<Vector*>(vector)->resize(count);
    } catch (...) {
      // Mapped without a tracer: nothing is traced.
      return qor::TraceCurrentException(nullptr, nullptr);
    }
    return qor::results::ok;
  }

  qor::result_t QOR_CALL Size(const void* vector, uint32_t* out) const override {
    if (vector == nullptr || out == nullptr) return qor::results::invalid_argument;
    *out = static_cast<const Vector*>(vector)->size();
    return qor::results::ok;
  }

  qor::result_t QOR_CALL At(void* vector, uint32_t index, void** out) const override {
    if (vector == nullptr || out == nullptr) return qor::results::invalid_argument;
    auto* const elements = static_cast<Vector*>(vector);
    // An index equal to the size is rejected too; the pointer written to out addresses the element
    // inside the vector's storage.
    if (index >= elements->size()) return qor::results::invalid_argument;
    *out = elements->data() + index;
    return qor::results::ok;
  }

  qor::result_t QOR_CALL ElementDescriptor(const qor::StructDescriptor** out) const override {
    if (out == nullptr) return qor::results::invalid_argument;
    *out = *ElementSlot;
    return *out != nullptr ? qor::results::ok : qor::results::not_found;
  }

  qor::result_t QOR_CALL ElementSize(uint32_t* out) const override {
    if (out == nullptr) return qor::results::invalid_argument;
    *out = sizeof(element_type);
    return qor::results::ok;
  }
};

}  // namespace schema
