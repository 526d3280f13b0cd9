/*
 * Implements the writer-priority readers-writer lock. Each call updates the counters under
 * section_. When a thread cannot take the lock at once, it registers as a waiter and blocks on its
 * semaphore outside the section. unlock() hands the lock over directly: it sets state_ for the
 * threads it wakes before releasing the semaphore, so a woken thread already holds the lock
 * without checking again.
 */
#include "qor/system/sync/read_write_lock.h"

#include "qor/exception/exception.h"
#include "qor/win32_result.h"

namespace qor::sync {

namespace {

constexpr const char source_file[] = "component/qor/include/component/qor/system/sync/../sync/lock_traits";
constexpr int32_t semaphore_line = 43;
constexpr int32_t wait_line = 63;
constexpr LONG semaphore_maximum = 0x7FFFFFFF;
constexpr result_t abandoned_wait = static_cast<result_t>(0x80010106u);

HANDLE NewSemaphore() {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, semaphore_maximum, nullptr);
  if (semaphore == nullptr) throw CheckResultFailedException(source_file, semaphore_line, LastErrorToResult());
  return semaphore;
}

// Enters the critical section for its scope.
class SectionGuard {
 public:
  explicit SectionGuard(CRITICAL_SECTION& section) noexcept : section_(section) { EnterCriticalSection(&section_); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
  ~SectionGuard() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace

// The critical section is initialized last, so a failed semaphore leaves none to delete.
ReadWriteLock::ReadWriteLock() {
  readers_ = NewSemaphore();
  try {
    writers_ = NewSemaphore();
  } catch (...) {
    CloseHandle(readers_);
    throw;
  }
  InitializeCriticalSection(&section_);
}

ReadWriteLock::~ReadWriteLock() {
  CloseHandle(readers_);
  CloseHandle(writers_);
  DeleteCriticalSection(&section_);
}

void ReadWriteLock::Wait(HANDLE semaphore) {
  const DWORD waited = WaitForSingleObjectEx(semaphore, INFINITE, FALSE);
  if (waited == WAIT_OBJECT_0) return;
  const result_t result = waited == WAIT_ABANDONED ? abandoned_wait : LastErrorToResult();
  if (result < 0) throw ResultCodeException(result, source_file, wait_line);
}

void ReadWriteLock::lock_shared() {
  {
    SectionGuard guard(section_);
    // A reader may join other readers only while no writer waits; otherwise it counts itself as
    // waiting and sleeps on readers_.
    if (state_ >= 0 && waitingWriters_ == 0) {
      ++state_;
      return;
    }
    ++waitingReaders_;
  }
  Wait(readers_);
}

void ReadWriteLock::lock() {
  {
    SectionGuard guard(section_);
    if (state_ == 0) {
      state_ = -1;
      ownerThread_ = GetCurrentThreadId();
      return;
    }
    if (state_ > 0 && waitingWriters_ == 0) ownerThread_ = GetCurrentThreadId();
    ++waitingWriters_;
  }
  Wait(writers_);
  SectionGuard guard(section_);
  ownerThread_ = GetCurrentThreadId();
}

void ReadWriteLock::unlock() noexcept {
  SectionGuard guard(section_);
  if (state_ > 0) {
    --state_;
  } else {
    state_ = 0;
    ownerThread_ = no_owner;
  }
  // Example: three readers wait and none holds. The last unlock sets state_ to 3 and releases
  // readers_ by 3, so all three wake already counted as holders.
  if (state_ != 0) return;
  if (waitingWriters_ > 0) {
    state_ = -1;
    --waitingWriters_;
    ReleaseSemaphore(writers_, 1, nullptr);
  } else if (waitingReaders_ > 0) {
    state_ = waitingReaders_;
    waitingReaders_ = 0;
    ReleaseSemaphore(readers_, state_, nullptr);
  }
}

}  // namespace qor::sync
