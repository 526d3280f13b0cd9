#pragma once

// A readers-writer lock with writer priority: a reader arriving while a writer waits queues
// behind it, and an unlock hands the lock to a waiting writer before waiting readers.
// Bookkeeping runs under a critical section; waits happen outside it, on one semaphore for
// readers and one for writers.
#include <windows.h>

#include <cstdint>

namespace qor::sync {

class ReadWriteLock {
 public:
  // Throws qor::CheckResultFailedException with the Win32 result when a semaphore cannot be
  // created; nothing is left open then.
  ReadWriteLock();
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;
  ~ReadWriteLock();

  // A failed wait throws qor::ResultCodeException with its result.
  void lock_shared();
  void lock();
  // Releases either kind of hold.
  void unlock() noexcept;
  void unlock_shared() noexcept { unlock(); }

 private:
  static void Wait(HANDLE semaphore);

  CRITICAL_SECTION section_;
  HANDLE readers_ = nullptr;
  HANDLE writers_ = nullptr;
  int32_t waitingReaders_ = 0;
  int32_t waitingWriters_ = 0;
  // Readers holding the lock, -1 while a writer holds it, 0 when free.
  int32_t state_ = 0;
  DWORD ownerThread_ = no_owner;

  static constexpr DWORD no_owner = static_cast<DWORD>(-1);
};

}  // namespace qor::sync
