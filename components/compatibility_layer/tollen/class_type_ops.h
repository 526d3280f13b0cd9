#pragma once

// The type operations of a product structure class, as its serializable descriptor offers
// them to the older framework and to other modules.
#include <new>
#include <utility>

#include "qor/meta/allocating_type_ops.h"

namespace tollen {

template <typename T>
class ClassTypeOps final : public qor::AllocatingTypeOps<T> {
 public:
  constexpr ClassTypeOps() noexcept = default;

  void QOR_CALL Construct(void* place, const void* source) const override {
    if (source != nullptr) {
      ::new (place) T(*static_cast<const T*>(source));
    } else {
      ::new (place) T();
    }
  }

  void QOR_CALL Destroy(void* object) const override { static_cast<T*>(object)->T::~T(); }

  // Throws std::bad_alloc when a member cannot be copied for lack of memory.
  void QOR_CALL CopyAssign(const void* source, void* target) const override {
    if (static_cast<T*>(target)->AssignMembers(*static_cast<const T*>(source)) == qor::results::out_of_memory)
      throw std::bad_alloc();
  }

  // Moving never allocates: the target is rebuilt from the source's members.
  qor::bool_t QOR_CALL MoveAssign(void* source, void* target) const override {
    if (source != target) {
      T* const moved_to = static_cast<T*>(target);
      moved_to->T::~T();
      ::new (moved_to) T(std::move(*static_cast<T*>(source)));
    }
    return true;
  }
};

template <typename T>
inline constexpr ClassTypeOps<T> class_type_ops{};

}  // namespace tollen
