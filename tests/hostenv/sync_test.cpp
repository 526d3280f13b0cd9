/*
 * Tests the Win32 event, semaphore, wait and handle calls. It covers reset kinds, which object a
 * multi-object wait reports, wake-ups across threads, argument checks, closed handles and
 * semaphore counts. Handles collects the handles a test creates and closes them on destruction, so
 * a test that stops at a failed ASSERT still releases them. Cross-thread tests start
 * wait_then_report threads that share one WaitThread: each thread blocks on the object, bumps the
 * shared counter and releases the done semaphore. The main thread waits on done to learn how many
 * threads were let through. The hostenv counters let tests see how many handles are open and how
 * many threads sleep in waits.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "hostenv/win32_sync_controls.h"

namespace {

using hostenv::win32::open_handle_count;

// Closes its handles at the end of a test.
class Handles {
 public:
  ~Handles() {
    for (HANDLE handle : handles_) CloseHandle(handle);
  }
  // Records a handle for closing and passes it back; a null handle is flagged as a test failure
  // but still stored.
  HANDLE keep(HANDLE handle) {
    EXPECT_NE(handle, nullptr);
    handles_.push_back(handle);
    return handle;
  }
  HANDLE event(bool manual_reset, bool signalled) {
    return keep(CreateEventW(nullptr, manual_reset, signalled, nullptr));
  }

 private:
  std::vector<HANDLE> handles_;
};

// Shared by every thread a test starts, so it must outlive them; each test waits for its threads
// or for done before this leaves scope.
struct WaitThread {
  HANDLE object;
  HANDLE done;
  std::atomic<int>* released;
};

// Returns 1 without reporting if the wait ends any way other than the object being signalled.
// Otherwise it counts the release before releasing done, so a reader that waited on done sees the
// increment.
unsigned WINAPI wait_then_report(void* argument) {
  auto* wait = static_cast<WaitThread*>(argument);
  if (WaitForSingleObject(wait->object, INFINITE) != WAIT_OBJECT_0) return 1;
  ++*wait->released;
  ReleaseSemaphore(wait->done, 1, nullptr);
  return 0;
}

TEST(Events, KeepOrConsumeTheirStateByResetKind) {
  struct Case {
    bool manual_reset;
    bool initial;
    DWORD first_wait;
    DWORD second_wait;
  };
  // An auto-reset event is consumed by the first successful wait, so the second wait times out. A
  // manual-reset event stays signalled. An unsignalled event times out either way, since a timeout
  // of 0 makes each wait a poll.
  const Case cases[] = {
      {false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {false, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual_reset << ", initial " << c.initial);
    Handles handles;
    HANDLE event = handles.event(c.manual_reset, c.initial);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first_wait);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second_wait);
  }
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  Handles handles;
  HANDLE event = handles.event(true, false);
  EXPECT_TRUE(SetEvent(event));
  // An alertable zero-timeout wait sees the same state as the plain wait.
  EXPECT_EQ(WaitForSingleObjectEx(event, 0, TRUE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  Handles handles;
  HANDLE event = handles.event(false, false);
  // Each waiter releases one count, and a maximum of 2 covers both threads.
  HANDLE done = handles.keep(CreateSemaphoreW(nullptr, 0, 2, nullptr));
  std::atomic<int> released{0};
  WaitThread wait{event, done, &released};
  HANDLE first = handles.keep(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_then_report, &wait, 0, nullptr)));
  HANDLE second = handles.keep(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_then_report, &wait, 0, nullptr)));

  ASSERT_TRUE(SetEvent(event));
  // Exactly one of the two waiters may come through: done is released once, a second wait on it
  // times out after 50 ms, and the counter reads 1.
  ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(done, 50), WAIT_TIMEOUT);
  EXPECT_EQ(released, 1);

  ASSERT_TRUE(SetEvent(event));
  ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  const HANDLE threads[] = {first, second};
  EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(released, 2);
  // Each set was consumed by one waiter, so the auto-reset event ends unsignalled.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjects, AnswersTheLowestSignalledIndex) {
  struct Case {
    std::vector<int> signalled;
    std::vector<DWORD> answers;  // successive waits with no time limit but the last
  };
  // Three auto-reset events are used, and each wait-any reports and consumes the lowest signalled
  // index. For {2, 1}, the first wait returns index 1, the second returns 2, and the last times
  // out because nothing is left.
  const Case cases[] = {
      {{2, 1}, {WAIT_OBJECT_0 + 1, WAIT_OBJECT_0 + 2, WAIT_TIMEOUT}},
      {{0, 1, 2}, {WAIT_OBJECT_0, WAIT_OBJECT_0 + 1, WAIT_OBJECT_0 + 2, WAIT_TIMEOUT}},
      {{2}, {WAIT_OBJECT_0 + 2, WAIT_TIMEOUT}},
      {{}, {WAIT_TIMEOUT}},
  };
  for (const auto& c : cases) {
    Handles handles;
    const HANDLE events[] = {handles.event(false, false), handles.event(false, false), handles.event(false, false)};
    for (int index : c.signalled) SetEvent(events[index]);
    for (size_t i = 0; i < c.answers.size(); ++i) {
      // Only the final wait is expected to time out, so it alone gets a 10 ms limit; the earlier
      // ones wait without end.
      const DWORD timeout = i + 1 == c.answers.size() ? 10 : INFINITE;
      EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, timeout), c.answers[i]) << "wait " << i;
    }
  }
}

TEST(WaitForMultipleObjects, ALowerManualResetEventKeepsWinning) {
  Handles handles;
  // Index 0 is manual-reset and stays signalled, so it wins every wait-any. The auto-reset event
  // at index 1 is never consumed, as the final poll shows.
  const HANDLE events[] = {handles.event(true, true), handles.event(false, true)};
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjects, WaitAllTakesEverythingOrNothing) {
  Handles handles;
  const HANDLE events[] = {handles.event(false, true), handles.event(false, false)};
  // Only the first event is signalled, so wait-all times out and must leave that event signalled
  // rather than consume it.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a timed-out wait-all consumed an object";

  SetEvent(events[0]);
  SetEvent(events[1]);
  // With both signalled, wait-all consumes both auto-reset events at once, so a following wait-any
  // finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, WakeWhenAnotherThreadSignals) {
  Handles handles;
  HANDLE event = handles.event(false, false);
  HANDLE done = handles.keep(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  std::atomic<int> released{0};
  WaitThread wait{event, done, &released};
  HANDLE thread = handles.keep(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_then_report, &wait, 0, nullptr)));
  // The thread is asleep on the event, so its handle is not yet signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
  SetEvent(event);
  const HANDLE finished[] = {done, thread};
  // Waits for both the thread's report and its exit.
  EXPECT_EQ(WaitForMultipleObjects(2, finished, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(released, 1);
}

TEST(Waits, CountTheThreadsAsleepInThemAndTheThreadsRunning) {
  Handles handles;
  HANDLE event = handles.event(false, false);
  // Asks for one blocked thread without waiting; nothing sleeps in a wait yet, so the check fails
  // at once.
  EXPECT_FALSE(hostenv::win32::wait_for_blocked_threads(1, 0));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "a wait that does not sleep is not counted";
  EXPECT_FALSE(hostenv::win32::wait_for_blocked_threads(1, 0));

  HANDLE done = handles.keep(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  std::atomic<int> released{0};
  WaitThread wait{event, done, &released};
  HANDLE thread = handles.keep(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, wait_then_report, &wait, 0, nullptr)));
  // Allows up to 10000 ms for the new thread to fall asleep in its wait. It then counts as a
  // running thread as well, and has not been released.
  EXPECT_TRUE(hostenv::win32::wait_for_blocked_threads(1, 10000));
  EXPECT_TRUE(hostenv::win32::wait_for_running_threads(1, 0));
  EXPECT_EQ(released, 0);
  SetEvent(event);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // Once the thread has exited, neither count includes it.
  EXPECT_FALSE(hostenv::win32::wait_for_blocked_threads(1, 0)) << "the waiter has left";
  EXPECT_TRUE(hostenv::win32::wait_for_running_threads(0, 0));
  EXPECT_EQ(released, 1);
}

TEST(Waits, RejectBadArguments) {
  Handles handles;
  HANDLE event = handles.event(true, true);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  const HANDLE twice[] = {event, event};
  const HANDLE with_closed[] = {event, closed};
  // One more than MAXIMUM_WAIT_OBJECTS, all the same event.
  std::vector<HANDLE> too_many(MAXIMUM_WAIT_OBJECTS + 1, event);

  struct Case {
    const char* name;
    DWORD count;
    const HANDLE* objects;
    BOOL wait_all;
    DWORD error;
  };
  // Each case must return WAIT_FAILED: zero count, null array, too many handles, a repeated handle
  // under wait-all, or a closed handle. Only the closed handle gives ERROR_INVALID_HANDLE.
  const Case cases[] = {
      {"no objects", 0, twice, FALSE, ERROR_INVALID_PARAMETER},
      {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, too_many.data(), FALSE, ERROR_INVALID_PARAMETER},
      {"duplicate in wait-all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
      {"closed handle", 2, with_closed, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.objects, c.wait_all, 0), WAIT_FAILED) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // The same duplicated array passes in wait-any, and the signalled manual-reset event at index 0
  // is reported.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0) << "duplicates are fine in wait-any";
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, ClosedHandlesNoLongerWork) {
  // Counted relative to the value at entry, since other handles may already be open.
  const size_t before = open_handle_count();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  EXPECT_EQ(open_handle_count(), before + 2);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(CloseHandle(semaphore));
  EXPECT_EQ(open_handle_count(), before);

  SetLastError(0);
  // A second close of the same handle fails, as do set, reset and release on the closed handles.
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_FALSE(ResetEvent(event));
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Handles, NamedObjectsAreNotSupported) {
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"Global\\x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 1, u"x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Handles, AnEventIsNotASemaphore) {
  Handles handles;
  HANDLE event = handles.event(false, false);
  // Releasing an event as a semaphore fails with ERROR_INVALID_HANDLE, as with a closed handle.
  EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Semaphores, CountReleasesAndWaits) {
  Handles handles;
  HANDLE semaphore = handles.keep(CreateSemaphoreW(nullptr, 1, 3, nullptr));
  LONG previous = -1;
  // A count of 1 plus 2 reaches the maximum 3 and reports the prior count 1. One more would make
  // 4, so that release fails with ERROR_TOO_MANY_POSTS and leaves previous unchanged.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(previous, 1) << "a failed release reported a count";
  // Three zero-timeout waits take the count from 3 to 0, and the fourth times out. A release of 0
  // is rejected as a parameter error.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Semaphores, RejectInconsistentCounts) {
  // Each pair is refused with ERROR_INVALID_PARAMETER: maximum 0, negative initial, initial above
  // maximum, and negative maximum.
  const LONG counts[][2] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
  for (const auto& [initial, maximum] : counts) {
    EXPECT_EQ(CreateSemaphoreW(nullptr, initial, maximum, nullptr), nullptr) << initial << "/" << maximum;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
