/*
 * Tests qor::spin_lock_guard over a std::atomic<uint32_t> word. It must let only one thread at a
 * time run a lazy build or bump a plain counter, and it must leave the word at 0 after release,
 * also when the guarded code throws.
 */
#include "qor/spin_lock_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A record built on first use, the way the lazily built records are.
struct LazyRecord {
  // 0 means free; every test checks the word is 0 once all guards are gone.
  std::atomic<uint32_t> lock{0};
  bool built = false;
  int constructions = 0;

  template <typename Build>
  void use(Build build) {
    // The check and the build run under one guard, so a caller arriving later sees built and
    // returns.
    qor::spin_lock_guard guard(lock);
    if (built) return;
    build();
    ++constructions;
    // built is set only after build() returns, so a build that throws leaves it false and the next
    // caller builds again.
    built = true;
  }
};

TEST(SpinLockGuard, LetsExactlyOneOfManyThreadsBuildTheRecord) {
  LazyRecord record;
  // Every thread waits on go, so all eight reach use() at about the same time.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      record.use([] {});
      EXPECT_TRUE(record.built);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(record.constructions, 1);
  EXPECT_EQ(record.lock.load(), 0u);
}

TEST(SpinLockGuard, KeepsPlainCountsExactUnderContention) {
  std::atomic<uint32_t> lock{0};
  uint64_t count = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 20000; ++n) {
        qor::spin_lock_guard guard(lock);
        ++count;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads × 20000 increments; any lost update makes the count smaller.
  EXPECT_EQ(count, 80000u);
}

TEST(SpinLockGuard, ReleasesTheWordWhenTheBuildThrowsSoALaterCallerBuildsAgain) {
  LazyRecord record;
  EXPECT_THROW(record.use([] { throw std::runtime_error("build failed"); }), std::runtime_error);
  EXPECT_EQ(record.lock.load(), 0u);
  EXPECT_FALSE(record.built);
  record.use([] {});
  EXPECT_TRUE(record.built);
  EXPECT_EQ(record.constructions, 1);
}

}  // namespace
