/*
 * Keeps host objects on the process heap and resolves interface look-ups by scanning parallel id
 * and offset tables; Object<T> uses these from Create, Release and QueryInterface.
 */
#include "qor/object.h"

#include <windows.h>

namespace qor {

namespace detail {

void* FindInterfaceInTable(void* object, uint32_t iid, const uint32_t* ids, const std::ptrdiff_t* offsets,
                           std::size_t count) {
  // The first matching entry wins, so id 0 always reaches the identity entry first.
  for (std::size_t i = 0; i < count; ++i)
    if (ids[i] == iid) return static_cast<char*>(object) + offsets[i];
  return nullptr;
}

}  // namespace detail

void* ObjectHeapTryAlloc(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* ObjectHeapAlloc(std::size_t bytes) {
  void* block = ObjectHeapTryAlloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void ObjectHeapFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }

}  // namespace qor
