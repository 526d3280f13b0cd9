/*
 * Tests that critical sections can be re-entered by their owner and exclude other threads. A
 * Shared block holds the section, a manual-reset event and a counter. It is passed to worker
 * threads started through _beginthreadex.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

struct Shared {
  CRITICAL_SECTION section;
  // A manual-reset event starting unsignalled: once set, it stays set for every later wait.
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  long counter = 0;
  Shared() { InitializeCriticalSection(&section); }
  ~Shared() {
    DeleteCriticalSection(&section);
    CloseHandle(entered);
  }
};

unsigned WINAPI enter_and_signal(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  EnterCriticalSection(&shared->section);
  SetEvent(shared->entered);
  LeaveCriticalSection(&shared->section);
  return 0;
}

unsigned WINAPI count_many(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(&shared->section);
    ++shared->counter;
    LeaveCriticalSection(&shared->section);
  }
  return 0;
}

HANDLE start(_beginthreadex_proc_type routine, Shared& shared) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, &shared, 0, nullptr));
}

TEST(CriticalSections, AreReentrantAndExcludeOtherThreads) {
  Shared shared;
  // Entered twice, so the single Leave below still leaves it owned, and the worker must block.
  EnterCriticalSection(&shared.section);
  EnterCriticalSection(&shared.section);
  HANDLE thread = start(enter_and_signal, shared);
  LeaveCriticalSection(&shared.section);
  // The 20 ms timeout must expire because the worker is still waiting for the section.
  EXPECT_EQ(WaitForSingleObject(shared.entered, 20), WAIT_TIMEOUT) << "entered while the owner still held it once";
  LeaveCriticalSection(&shared.section);
  EXPECT_EQ(WaitForSingleObject(shared.entered, INFINITE), WAIT_OBJECT_0);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST(CriticalSections, SerializeUpdates) {
  Shared shared;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(start(count_many, shared));
  EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
  for (HANDLE thread : threads) CloseHandle(thread);
  // 4 threads × 10000 increments give 40000, but only if no update was lost.
  EXPECT_EQ(shared.counter, 40000);
}

}  // namespace
