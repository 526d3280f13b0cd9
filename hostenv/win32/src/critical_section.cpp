#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

// The lock lives in the record itself, as on Windows, where InitializeCriticalSection cannot
// fail: nothing is allocated, so no call of these functions can run out of memory.
namespace {

// The states of the lock word (LockCount): free, taken, and taken with threads asleep on it.
constexpr LONG lock_free = 0;
constexpr LONG lock_taken = 1;
constexpr LONG lock_contended = 2;

std::atomic_ref<LONG> lock_word(LPCRITICAL_SECTION section) { return std::atomic_ref<LONG>(section->LockCount); }

std::atomic_ref<HANDLE> owner(LPCRITICAL_SECTION section) { return std::atomic_ref<HANDLE>(section->OwningThread); }

// Windows keeps the owner's thread id in the handle field.
HANDLE calling_thread() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GetCurrentThreadId())); }

void sleep_while_contended(LPCRITICAL_SECTION section) {
  syscall(SYS_futex, &section->LockCount, FUTEX_WAIT_PRIVATE, lock_contended, nullptr, nullptr, 0);
}

void wake_one_sleeper(LPCRITICAL_SECTION section) {
  syscall(SYS_futex, &section->LockCount, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) { *section = CRITICAL_SECTION{}; }

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
  const HANDLE self = calling_thread();
  // Only this thread ever stores its own id there, so a relaxed read that finds it is exact.
  if (owner(section).load(std::memory_order_relaxed) == self) {
    ++section->RecursionCount;
    return;
  }
  LONG seen = lock_free;
  if (!lock_word(section).compare_exchange_strong(seen, lock_taken, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
    // Marks the lock contended before sleeping, so that the leaving owner wakes a sleeper.
    if (seen != lock_contended) seen = lock_word(section).exchange(lock_contended, std::memory_order_acquire);
    while (seen != lock_free) {
      sleep_while_contended(section);
      seen = lock_word(section).exchange(lock_contended, std::memory_order_acquire);
    }
  }
  owner(section).store(self, std::memory_order_relaxed);
  section->RecursionCount = 1;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (--section->RecursionCount > 0) return;
  owner(section).store(nullptr, std::memory_order_relaxed);
  if (lock_word(section).exchange(lock_free, std::memory_order_release) == lock_contended) wake_one_sleeper(section);
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) { *section = CRITICAL_SECTION{}; }

}  // extern "C"
