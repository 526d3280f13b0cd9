#include "qor/spin_lock_guard.h"

#include <windows.h>

namespace qor {

namespace {

// Full-barrier exchanges on both sides, as a locked exchange on the word.
bool try_acquire(std::atomic<uint32_t>& word) noexcept { return word.exchange(1, std::memory_order_seq_cst) != 1; }

}  // namespace

spin_lock_guard::spin_lock_guard(std::atomic<uint32_t>& word) noexcept : word_(word) {
  for (uint32_t attempt = 0; attempt < spin_count; ++attempt)
    if (try_acquire(word_)) return;
  // A holder that takes longer is waited for without burning the processor.
  do {
    Sleep(1);
  } while (!try_acquire(word_));
}

spin_lock_guard::~spin_lock_guard() { word_.exchange(0, std::memory_order_seq_cst); }

}  // namespace qor
