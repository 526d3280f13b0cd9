#pragma once

#include <atomic>
#include <cstdint>

namespace qor {

// Guards the first-use construction of a process-wide record over a 32-bit lock word of
// static storage (0 free, 1 held), which needs no construction of its own. Not re-entrant,
// not fair.
class spin_lock_guard {
 public:
  // Exchanges made without waiting before the guard starts sleeping between exchanges.
  static constexpr uint32_t spin_count = 4000;

  explicit spin_lock_guard(std::atomic<uint32_t>& word) noexcept;
  ~spin_lock_guard();
  spin_lock_guard(const spin_lock_guard&) = delete;
  spin_lock_guard& operator=(const spin_lock_guard&) = delete;

 private:
  std::atomic<uint32_t>& word_;
};

}  // namespace qor
