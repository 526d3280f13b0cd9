/*
 * Enters a critical section for the lifetime of one scope and leaves it on destruction. The
 * section must be initialised and outlive the lock, which cannot be copied.
 */
#pragma once

#include <windows.h>

namespace hallmark {

// Holds a critical section for one scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION& section) noexcept : section_(section) {
    EnterCriticalSection(&section_);
  }
  ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace hallmark
