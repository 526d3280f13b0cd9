/*
 * Counts allocations and live blocks over malloc, realloc and free; Alloc and Realloc share a
 * countdown that fails a chosen call once, or that call and every call after it.
 */
#include "qorhost/allocator.h"

#include <cstdlib>

namespace qorhost {

bool CountingAllocator::injected_failure() {
  uint64_t remaining = until_failure_.load();
  // With 3: the first two calls count down to 1 and succeed, and the third fails. A one-shot
  // countdown then drops to 0; a persistent one stays at 1.
  while (remaining != 0) {
    if (remaining == 1) {
      if (persistent_.load()) return true;
      if (until_failure_.compare_exchange_weak(remaining, 0)) return true;
    } else if (until_failure_.compare_exchange_weak(remaining, remaining - 1)) {
      return false;
    }
  }
  return false;
}

void* CountingAllocator::Alloc(uint32_t size) {
  ++allocations_;
  if (injected_failure()) return nullptr;
  // A size of 0 is rounded up to one byte.
  void* block = std::malloc(size ? size : 1);
  if (block) ++live_;
  return block;
}

void* CountingAllocator::Realloc(void* block, uint32_t size) {
  if (block == nullptr) return Alloc(size);
  ++allocations_;
  if (injected_failure()) return nullptr;
  // live_ is left as it is: a block that is moved stays one live block.
  return std::realloc(block, size ? size : 1);
}

void CountingAllocator::Free(void* block) {
  if (block == nullptr) return;
  std::free(block);
  --live_;
}

void CountingAllocator::fail_nth_alloc(uint64_t n) {
  persistent_ = false;
  until_failure_ = n;
}

void CountingAllocator::fail_from_alloc(uint64_t n) {
  persistent_ = n != 0;
  until_failure_ = n;
}

}  // namespace qorhost
