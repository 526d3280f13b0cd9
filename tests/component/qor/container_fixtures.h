#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/allocator.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"

namespace qor_test {

// A host allocator that records the size of every request. Large requests are served by
// address space reserved without backing memory, so that containers near their size limits
// can be built as long as nobody touches their units.
class RecordingAllocator final : public qorhost::RefCounted<RecordingAllocator, qor::IAllocator> {
 public:
  static constexpr uint32_t reserved_from = 1u << 20;

  void* QOR_CALL Alloc(uint32_t size) override {
    requests_.push_back(size);
    void* block = size >= reserved_from
                      ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                      : std::malloc(size ? size : 1);
    if (block == MAP_FAILED || block == nullptr) return nullptr;
    live_[block] = size;
    return block;
  }
  void* QOR_CALL Realloc(void*, uint32_t) override { return nullptr; }
  void QOR_CALL Free(void* block) override {
    const auto found = live_.find(block);
    if (found == live_.end()) std::abort();
    if (found->second >= reserved_from) {
      ::munmap(block, found->second);
    } else {
      std::free(block);
    }
    live_.erase(found);
  }

  const std::vector<uint32_t>& requests() const { return requests_; }
  size_t live_blocks() const { return live_.size(); }

 private:
  std::vector<uint32_t> requests_;
  std::map<void*, uint32_t> live_;
};

// Address space without backing memory, for ranges whose length alone is under test.
class ReservedRegion {
 public:
  explicit ReservedRegion(uint64_t bytes)
      : bytes_(bytes),
        base_(::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
    if (base_ == MAP_FAILED) std::abort();
  }
  ~ReservedRegion() { ::munmap(base_, bytes_); }
  ReservedRegion(const ReservedRegion&) = delete;
  ReservedRegion& operator=(const ReservedRegion&) = delete;

  template <typename T>
  const T* begin() const {
    return static_cast<const T*>(base_);
  }

 private:
  uint64_t bytes_;
  void* base_;
};

// Where a container takes its memory from, and how to make that source run dry once.
struct HostAllocatorSource {
  static constexpr const char* name = "HostAllocator";
  qorhost::Ref<qorhost::CountingAllocator> allocator = qorhost::Ref<qorhost::CountingAllocator>::make();

  qor::abi_v1_allocator handle() const { return qor::abi_v1_allocator(allocator.get()); }
  void fail_next_allocation() { allocator->fail_nth_alloc(1); }
  void disarm() { allocator->fail_nth_alloc(0); }
  int64_t live_blocks() const { return allocator->live_blocks(); }
};

struct ProcessHeapSource {
  static constexpr const char* name = "ProcessHeap";

  qor::abi_v1_allocator handle() const { return {}; }
  void fail_next_allocation() { hostenv::win32::heap_fail_nth_allocation(1); }
  void disarm() { hostenv::win32::heap_fail_nth_allocation(0); }
  int64_t live_blocks() const { return hostenv::win32::heap_live_blocks(); }
};

// gtest names for typed suites over the memory sources.
struct SourceNames {
  template <typename Source>
  static std::string GetName(int) {
    return Source::name;
  }
};

}  // namespace qor_test
