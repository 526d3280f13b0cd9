#pragma once

#include <cstdint>

#include "qor/allocator.h"
#include "qor/interfaces/allocator.h"
#include "qor/meta/struct_descriptor.h"

namespace qor {

struct IMetaInfoProvider;

// Unowned typed view of a held structure; must not outlive its holder.
struct anyptr_t {
  void* object = nullptr;
  uint32_t serId = 0;  // 0 when the holder has no descriptor
  uint32_t reserved = 0;
};

// Owns one compatibility structure created through its descriptor's type operations, with
// memory from the allocator it keeps a reference to. The descriptor is lent by the schema
// module. Empty: all three words null.
class anydescrptr_holder_t {
 public:
  anydescrptr_holder_t() noexcept = default;
  // A default instance of the descriptor's structure; std::bad_alloc when it cannot be made.
  anydescrptr_holder_t(const StructDescriptor* descriptor, IAllocator* allocator);
  // A deep copy through the source's allocator; std::bad_alloc when it cannot be made.
  anydescrptr_holder_t(const anydescrptr_holder_t& other);
  anydescrptr_holder_t(anydescrptr_holder_t&& other) noexcept;
  ~anydescrptr_holder_t();

  anydescrptr_holder_t& operator=(const anydescrptr_holder_t& other);
  anydescrptr_holder_t& operator=(anydescrptr_holder_t&& other) noexcept;

  // Makes this a deep copy of `source`, made through `allocator` or, when that is null,
  // through the source's. On failure std::bad_alloc, and this holder is unchanged.
  void assign(const anydescrptr_holder_t& source, IAllocator* allocator = nullptr);
  // A holder over an existing structure, so that a structure serializer can fill it: the
  // provider's descriptor of `serId` with `object` and a reference to `allocator`. Empty
  // when the object or the provider is null or the provider does not know the id. The reference handed in
  // is released in every case.
  static anydescrptr_holder_t create_by_serid(void* object, uint32_t serId, objptr_t<IAllocator> allocator,
                                              IMetaInfoProvider* provider) noexcept;

  // Replaces the held structure with a default instance of `descriptor`'s.
  void emplace(const StructDescriptor* descriptor, IAllocator* allocator);
  // Takes `object`, made through `allocator`, in place of the held structure.
  void reset(void* object, const StructDescriptor* descriptor, IAllocator* allocator) noexcept;
  // Destroys and frees the held structure; the descriptor and allocator stay.
  void destroy_object() noexcept;

  anyptr_t get_anyptr() const noexcept;
  void* object() const noexcept { return object_; }
  const StructDescriptor* descriptor() const noexcept { return descriptor_; }
  IAllocator* allocator() const noexcept { return allocator_.get(); }
  bool empty() const noexcept { return object_ == nullptr; }

 private:
  void* object_ = nullptr;
  const StructDescriptor* descriptor_ = nullptr;
  abi_v1_allocator allocator_;
};

using any_struct_t = anydescrptr_holder_t;

}  // namespace qor
