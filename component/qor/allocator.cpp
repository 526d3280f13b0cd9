/*
 * Out-of-line bodies of the allocator handle's two memory calls. Each uses the referenced host
 * allocator when one is held, and the process heap otherwise.
 */
#include "qor/allocator.h"

#include <windows.h>

namespace qor {

void* abi_v1_allocator::allocate(uint32_t bytes, uint32_t /*alignment*/) const noexcept {
  if (IAllocator* const host = allocator_.get()) return host->Alloc(bytes);
  return HeapAlloc(GetProcessHeap(), 0, bytes);
}

// A block must come back through a handle that holds the same allocator it was taken from.
void abi_v1_allocator::deallocate(void* block, uint32_t /*bytes*/, uint32_t /*alignment*/) const noexcept {
  if (IAllocator* const host = allocator_.get()) {
    host->Free(block);
    return;
  }
  HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace qor
