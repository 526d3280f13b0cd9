#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "qor/meta/allocating_type_ops.h"
#include "schema/schema_default.h"

namespace schema {

// The type operations of structure T: its own default construction, copy construction,
// destruction and assignments, member by member, base first.
template <typename T>
class TypeOpsFor final : public qor::AllocatingTypeOps<T> {
  static_assert(std::is_nothrow_move_assignable_v<T>, "a move must not fail");

 public:
  constexpr TypeOpsFor() noexcept = default;

  // A member that cannot be built undoes the members built before it.
  void QOR_CALL Construct(void* place, const void* source) const override {
    if (source != nullptr) {
      ::new (place) T(*static_cast<const T*>(source));
    } else if constexpr (std::is_constructible_v<T, schema_default_t>) {
      ::new (place) T(schema_default);
    } else {
      ::new (place) T();
    }
  }

  void QOR_CALL Destroy(void* object) const override { static_cast<T*>(object)->~T(); }

  // The copy is complete before the target changes, so a failure leaves the target as it was.
  void QOR_CALL CopyAssign(const void* source, void* target) const override {
    T copy(*static_cast<const T*>(source));
    *static_cast<T*>(target) = std::move(copy);
  }

  qor::bool_t QOR_CALL MoveAssign(void* source, void* target) const override {
    if (source != target) *static_cast<T*>(target) = std::move(*static_cast<T*>(source));
    return true;
  }
};

}  // namespace schema
