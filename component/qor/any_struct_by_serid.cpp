/*
 * Wraps a structure the caller already has in a holder, after looking up its descriptor by id.
 */
#include "qor/any_struct.h"
#include "qor/interfaces/meta_info.h"

namespace qor {

anydescrptr_holder_t anydescrptr_holder_t::create_by_serid(void* object, uint32_t serId,
                                                           objptr_t<IAllocator> allocator,
                                                           IMetaInfoProvider* provider) noexcept {
  anydescrptr_holder_t holder;
  if (object == nullptr || provider == nullptr) return holder;
  const StructDescriptor* descriptor = nullptr;
  // A failed lookup or a null descriptor leaves the holder empty, and the object stays with the
  // caller.
  if (succeeded(provider->FindDescriptor(serId, &descriptor)) && descriptor != nullptr)
    holder.reset(object, descriptor, allocator.get());
  return holder;
}

}  // namespace qor
