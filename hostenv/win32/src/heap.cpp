#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hostenv/win32_controls.h"

namespace {

// A stand-in handle: the process heap is the C heap.
int process_heap_tag;

std::atomic<int64_t> live_blocks{0};
std::atomic<uint64_t> allocation_calls{0};
std::atomic<uint64_t> allocations_until_failure{0};
std::atomic<bool> fail_persistently{false};

// True when this allocation must fail by test control.
bool injected_failure() {
  ++allocation_calls;
  uint64_t remaining = allocations_until_failure.load();
  while (remaining != 0) {
    if (remaining == 1) {
      if (fail_persistently.load()) return true;
      if (allocations_until_failure.compare_exchange_weak(remaining, 0)) return true;
    } else if (allocations_until_failure.compare_exchange_weak(remaining, remaining - 1)) {
      return false;
    }
  }
  return false;
}

bool valid_heap(HANDLE heap) { return heap == &process_heap_tag; }

}  // namespace

extern "C" {

HANDLE WINAPI GetProcessHeap() { return &process_heap_tag; }

LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!valid_heap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (injected_failure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Like the Windows heap, a zero-byte request yields a distinct block.
  void* block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ++live_blocks;
  return block;
}

LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  if (!valid_heap(heap) || block == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (injected_failure()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  (void)flags;
  void* moved = std::realloc(block, bytes ? bytes : 1);
  if (moved == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return moved;
}

BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  (void)flags;
  if (!valid_heap(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (block == nullptr) return TRUE;
  std::free(block);
  --live_blocks;
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

int64_t heap_live_blocks() { return live_blocks.load(); }

uint64_t heap_allocations() { return allocation_calls.load(); }

void heap_fail_nth_allocation(uint64_t n) {
  fail_persistently = false;
  allocations_until_failure = n;
}

void heap_fail_from_allocation(uint64_t n) {
  fail_persistently = n != 0;
  allocations_until_failure = n;
}

}  // namespace hostenv::win32
