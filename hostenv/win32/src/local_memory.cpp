#include <windows.h>

// Local memory is the process heap here, so its blocks count and fail with the heap's.
extern "C" {

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  return HeapAlloc(GetProcessHeap(), (flags & LMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0, bytes);
}

HLOCAL WINAPI LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  return HeapFree(GetProcessHeap(), 0, block) ? nullptr : block;
}

}  // extern "C"
