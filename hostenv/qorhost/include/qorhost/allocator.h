#pragma once

#include <atomic>
#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's allocator: counts live blocks and can be told to fail an Alloc.
class CountingAllocator final : public RefCounted<CountingAllocator, qor::IAllocator> {
 public:
  void* QOR_CALL Alloc(uint32_t size) override;
  void* QOR_CALL Realloc(void* block, uint32_t size) override;
  void QOR_CALL Free(void* block) override;

  int64_t live_blocks() const { return live_.load(); }
  uint64_t allocations() const { return allocations_.load(); }
  // The nth Alloc from now returns null (1 = the next one); 0 disarms.
  void fail_nth_alloc(uint64_t n);
  // Every Alloc from the nth one on returns null until disarmed with 0.
  void fail_from_alloc(uint64_t n);

 private:
  bool injected_failure();

  std::atomic<int64_t> live_{0};
  std::atomic<uint64_t> allocations_{0};
  std::atomic<uint64_t> until_failure_{0};
  std::atomic<bool> persistent_{false};
};

}  // namespace qorhost
