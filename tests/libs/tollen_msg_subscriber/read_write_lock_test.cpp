/*
 * Tests qor::sync::ReadWriteLock for three things: a writer that is waiting keeps out readers who
 * arrive after it, several readers can hold the lock together, and a failing CreateSemaphoreW
 * during construction throws CheckResultFailedException. The threads are put in order by waiting
 * until hostenv reports a given number of blocked threads. Arrivals records which thread actually
 * got the lock, and in what order.
 */
#include "qor/system/sync/read_write_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_sync_controls.h"
#include "qor/exception/exception.h"
#include "qor/win32_result.h"

namespace {

// Upper bound for each wait on blocked threads, so a lock that never blocks fails the ASSERT
// instead of hanging the test.
constexpr DWORD patience_ms = 10000;

// The order in which threads got the lock.
class Arrivals {
 public:
  void add(const std::string& who) {
    std::lock_guard guard(mutex_);
    order_.push_back(who);
  }
  // Returns a copy taken under the mutex, so the caller compares a snapshot while other threads
  // may still be adding.
  std::vector<std::string> order() {
    std::lock_guard guard(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> order_;
};

TEST(ReadWriteLockTest, AReaderArrivingWhileAWriterWaitsGetsInOnlyAfterTheWriter) {
  qor::sync::ReadWriteLock lock;
  Arrivals arrivals;
  // The main thread holds a shared lock, so the writer below has to block.
  lock.lock_shared();

  std::thread writer([&] {
    std::lock_guard guard(lock);
    arrivals.add("writer");
  });
  // The writer must be queued before the reader starts; otherwise the reader could get in first
  // and the order check would prove nothing.
  ASSERT_TRUE(hostenv::win32::wait_for_blocked_threads(1, patience_ms));
  std::thread reader([&] {
    std::shared_lock guard(lock);
    arrivals.add("reader");
  });
  // Readers do not overtake a waiting writer: the second reader blocks too.
  ASSERT_TRUE(hostenv::win32::wait_for_blocked_threads(2, patience_ms));
  // Neither thread has the lock while the first shared hold remains.
  EXPECT_TRUE(arrivals.order().empty());

  // Releasing the only shared hold lets the queued writer in first; the reader enters once the
  // writer's guard ends.
  lock.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(arrivals.order(), (std::vector<std::string>{"writer", "reader"}));
}

TEST(ReadWriteLockTest, ReadersShareTheLockAndEveryReaderWaitingForAWriterEntersAfterIt) {
  qor::sync::ReadWriteLock lock;
  // Two shared holds from one thread succeed without blocking, and releasing both leaves the lock
  // free for the exclusive lock below.
  lock.lock_shared();
  lock.lock_shared();
  lock.unlock_shared();
  lock.unlock_shared();

  lock.lock();
  std::vector<std::thread> readers;
  Arrivals arrivals;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&] {
      std::shared_lock guard(lock);
      arrivals.add("reader");
    });
  // All three readers must be waiting before the unlock, so that each one enters only after the
  // writer.
  ASSERT_TRUE(hostenv::win32::wait_for_blocked_threads(3, patience_ms));
  lock.unlock();
  for (std::thread& reader : readers) reader.join();
  // Only the count is checked, because the readers may enter in any order.
  EXPECT_EQ(arrivals.order().size(), 3u);

  // Free again: a writer gets it at once.
  std::lock_guard guard(lock);
}

TEST(ReadWriteLockTest, ASemaphoreThatCannotBeCreatedFailsTheConstructionAtTheLockHeader) {
  // Runs twice with a different skip value, and each run must end in the same exception.
  for (const uint32_t skip : {0u, 1u}) {
    SCOPED_TRACE(skip);
    hostenv::win32::fail_calls("CreateSemaphoreW", ERROR_NOT_ENOUGH_MEMORY, 1, skip);
    try {
      qor::sync::ReadWriteLock lock;
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckResultFailedException& e) {
      // Both runs report the same check, the one in the lock traits header.
      EXPECT_STREQ(e.file(), "component/qor/include/component/qor/system/sync/../sync/lock_traits");
      EXPECT_EQ(e.line(), 43);
      EXPECT_EQ(e.result(), qor::Win32ErrorToResult(ERROR_NOT_ENOUGH_MEMORY));
    }
    // Clears the injected failure so that it does not reach the next run or later tests.
    hostenv::win32::reset_calls();
  }
}

}  // namespace
