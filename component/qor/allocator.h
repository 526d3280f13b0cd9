#pragma once

#include <windows.h>

#include <cstdint>
#include <new>

#include "qor/interfaces/allocator.h"
#include "qor/objptr.h"

namespace qor {

// The allocator handle inside every framework string and vector: a counted reference to the
// host's allocator, or none for the process heap.
class abi_v1_allocator {
 public:
  abi_v1_allocator() noexcept = default;
  explicit abi_v1_allocator(IAllocator* shared) noexcept : allocator_(shared) {}
  explicit abi_v1_allocator(objptr_t<IAllocator> allocator) noexcept : allocator_(std::move(allocator)) {}

  // Null when the allocator has nothing; never throws. The alignment is what the caller needs;
  // both the host allocator and the process heap align for any element type. Inline, so that
  // a container on the process heap makes no call that std's allocation does not make.
  void* allocate(uint32_t bytes, uint32_t /*alignment*/) const noexcept {
    if (IAllocator* const host = allocator_.get()) return host->Alloc(bytes);
    return HeapAlloc(process_heap(), 0, bytes);
  }
  void deallocate(void* block, uint32_t /*bytes*/, uint32_t /*alignment*/) const noexcept {
    if (IAllocator* const host = allocator_.get()) {
      host->Free(block);
      return;
    }
    HeapFree(process_heap(), 0, block);
  }

  void* allocate_or_throw(uint32_t bytes) const {
    void* const block = allocate(bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }

  template <typename T>
  T* allocate_n(uint64_t n) const {
    if (n > UINT32_MAX / sizeof(T)) throw std::bad_alloc();
    void* const block = allocate(static_cast<uint32_t>(n * sizeof(T)), alignof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void swap(abi_v1_allocator& other) noexcept { allocator_.swap(other.allocator_); }

  // The host allocator held, null for the process heap.
  IAllocator* get() const noexcept { return allocator_.get(); }

  friend bool operator==(const abi_v1_allocator& a, const abi_v1_allocator& b) noexcept {
    return a.allocator_ == b.allocator_;
  }

 private:
  // The process heap's handle never changes: asked once.
  static HANDLE process_heap() noexcept {
    static const HANDLE heap = GetProcessHeap();
    return heap;
  }

  objptr_t<IAllocator> allocator_;
};

static_assert(sizeof(abi_v1_allocator) == sizeof(void*));

inline void swap(abi_v1_allocator& a, abi_v1_allocator& b) noexcept { a.swap(b); }

}  // namespace qor
