#pragma once

#include "qor/interfaces/allocator.h"
#include "qor/meta/struct_descriptor.h"

namespace qor {

// Type operations of T whose Create builds the instance through the type's own Construct
// in memory from the given allocator, which takes the memory back when Construct fails.
template <typename T>
class AllocatingTypeOps : public TypeOps {
 public:
  // Callers in other modules see only the null answer, so no failure may leave here.
  void* QOR_CALL Create(const void* source, IAllocator* allocator) const override {
    if (allocator == nullptr) return nullptr;
    void* const place = allocator->Alloc(sizeof(T));
    if (place == nullptr) return nullptr;
    try {
      this->Construct(place, source);
    } catch (...) {
      allocator->Free(place);
      return nullptr;
    }
    return place;
  }

 protected:
  constexpr AllocatingTypeOps() noexcept = default;
};

}  // namespace qor
