/*
 * Tests thread creation through _beginthreadex together with the thread-id, thread-priority and
 * process-id calls. Each test hands a Gate to wait_at_gate. That thread blocks on the manual-reset
 * go event, records its id and priority, sets done and returns 7. This lets the main thread decide
 * when the routine ends and then read what it saw. Gate closes its events in its destructor, so a
 * gate must outlive any thread using it. Start failures, forced priorities and the process id are
 * set through hostenv controls.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <set>

#include "hostenv/win32_process_controls.h"
#include "hostenv/win32_sync_controls.h"

namespace {

using namespace hostenv::win32;

struct Gate {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD seen_thread_id = 0;
  int seen_priority = 0;
  ~Gate() {
    CloseHandle(go);
    CloseHandle(done);
  }
};

unsigned WINAPI wait_at_gate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  // Returns 1 without recording anything if the wait fails, so a failed gate shows as an exit code
  // other than 7.
  if (WaitForSingleObject(gate->go, INFINITE) != WAIT_OBJECT_0) return 1;
  gate->seen_thread_id = GetCurrentThreadId();
  gate->seen_priority = GetThreadPriority(GetCurrentThread());
  SetEvent(gate->done);
  return 7;
}

HANDLE start(Gate& gate, unsigned* id = nullptr) {
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_at_gate, &gate, 0, id));
}

TEST(Threads, HandleIsSignalledWhenTheRoutineReturns) {
  Gate gate;
  unsigned id = 0;
  HANDLE thread = start(gate, &id);
  ASSERT_NE(thread, nullptr);
  // The routine is held at the gate, so the handle stays unsignalled and the exit code reads
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  DWORD exit_code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exit_code));
  EXPECT_EQ(exit_code, STILL_ACTIVE);

  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a finished thread stays signalled";
  EXPECT_TRUE(GetExitCodeThread(thread, &exit_code));
  EXPECT_EQ(exit_code, 7u);
  EXPECT_EQ(gate.seen_thread_id, id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, KeepRunningWhenTheirHandleCloses) {
  Gate gate;
  HANDLE thread = start(gate);
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(gate.done, INFINITE), WAIT_OBJECT_0);
  // The thread ran through to done after its handle was closed, and the closed handle itself now
  // fails.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

TEST(Threads, StartFailuresReportErrors) {
  Gate gate;
  const size_t before = open_handle_count();
  // The injected failure makes the start return 0, with ERROR_NOT_ENOUGH_MEMORY as last error and
  // EAGAIN in errno. A suspended start and a null routine are refused too, and none of the three
  // leaves a handle open.
  fail_next_thread_start(ERROR_NOT_ENOUGH_MEMORY);
  errno = 0;
  EXPECT_EQ(_beginthreadex(nullptr, 0, wait_at_gate, &gate, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(errno, EAGAIN);

  EXPECT_EQ(_beginthreadex(nullptr, 0, wait_at_gate, &gate, 4 /* CREATE_SUSPENDED */, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, &gate, 0, nullptr), 0u);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(open_handle_count(), before);

  HANDLE thread = start(gate);
  // After the three refused starts, a plain start succeeds again.
  ASSERT_NE(thread, nullptr) << "the injected failure is not one-shot";
  SetEvent(gate.go);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

TEST(Threads, IdsAreStablePerThreadAndDistinct) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  EXPECT_EQ(GetCurrentThreadId(), *ids.begin());
  for (int i = 0; i < 3; ++i) {
    Gate gate;
    // go is set before the start, so each thread passes straight through. Its id must differ from
    // every earlier one, including the main thread's.
    SetEvent(gate.go);
    HANDLE thread = start(gate);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_TRUE(ids.insert(gate.seen_thread_id).second);
  }
}

TEST(ThreadPriority, AcceptsTheWindowsLevelsOnly) {
  // The levels -2 to 2, plus -15 and 15, are accepted and read back. Values between or beyond them
  // fail without changing the priority, which stays at the last accepted 15.
  for (int priority : {-15, -2, -1, 0, 1, 2, 15}) {
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), priority)) << priority;
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), priority);
  }
  for (int priority : {-16, -3, 3, 14, 16}) {
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), priority)) << priority;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 15) << "a rejected value changed the priority";
  // force_thread_priority sets 14, which SetThreadPriority refuses, and GetThreadPriority reports
  // it as set.
  force_thread_priority(GetCurrentThread(), 14);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 14);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

TEST(ThreadPriority, BelongsToEachThread) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  Gate gate;
  HANDLE thread = start(gate);
  // A new thread starts at normal priority whatever its creator's priority is. A priority set
  // through its handle before release is what the thread itself then reads.
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
  SetEvent(gate.go);
  WaitForSingleObject(thread, INFINITE);
  EXPECT_EQ(gate.seen_priority, THREAD_PRIORITY_LOWEST);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  CloseHandle(thread);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);

  // The handle was closed, so the read fails with THREAD_PRIORITY_ERROR_RETURN.
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ProcessId, IsTheLinuxOneUnlessSet) {
  const DWORD real = GetCurrentProcessId();
  EXPECT_NE(real, 0u);
  // 1234 overrides the real id, and setting 0 restores it.
  set_current_process_id(1234);
  EXPECT_EQ(GetCurrentProcessId(), 1234u);
  set_current_process_id(0);
  EXPECT_EQ(GetCurrentProcessId(), real);
}

}  // namespace
