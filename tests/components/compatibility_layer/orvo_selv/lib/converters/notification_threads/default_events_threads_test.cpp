#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <new>
#include <thread>

#include "components/compatibility_layer/installation_info.h"
#include "converters/notification_default_events.h"
#include "qor/lazy_instance.h"
#include "qorhost/installation_info.h"
#include "qorhost/service_locator.h"
#include "tollenhost/root_object.h"

namespace {

using dremo_settings_compatibility::orvo::notification::DefaultEventTable;

uint32_t EventCount(const cStruct22CC00& table) {
  uint32_t count = 0;
  for (const cStruct22CD00& component : table.m_components)
    for (const cStruct22CE00& severity : component.m_severities) count += severity.m_events.count();
  return count;
}

// Two threads that read the defaults for the first time in mode 2 both get them filtered:
// the set of left-out events is built once, under its lock, and then only read.
TEST(NotificationDefaultsThreads, TwoFirstReadersInModeTwoBothLeaveTheTenEventsOut) {
  const auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  const auto mode = qorhost::Ref<qorhost::ProductMode>::make(2);
  locator->provide(IProductMode::iid, mode.get());
  tollenhost::RootObject root(locator.get());

  std::latch start(2);
  uint32_t counts[2] = {};
  const auto read = [&](uint32_t& count) {
    start.arrive_and_wait();
    count = EventCount(DefaultEventTable());
  };
  std::thread first(read, std::ref(counts[0]));
  std::thread second(read, std::ref(counts[1]));
  first.join();
  second.join();
  EXPECT_EQ(counts[0], 357u);
  EXPECT_EQ(counts[1], 357u);
  EXPECT_EQ(EventCount(DefaultEventTable()), 357u);
}

// The lazy record that holds the set: however many threads ask first, one builds it and all
// get that one.
TEST(NotificationDefaultsThreads, ALazyRecordAskedByTwoThreadsAtOnceIsBuiltOnce) {
  static constinit qor::LazyInstance<uint32_t> record;
  static std::atomic<int> builds{0};
  std::latch start(2);
  const uint32_t* seen[2] = {};
  const auto ask = [&](const uint32_t*& out) {
    start.arrive_and_wait();
    out = &record.get(
        [](unsigned char* storage) {
          ++builds;
          // Keeps the builder inside the lock long enough for the other thread to arrive.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          new (storage) uint32_t(7);
        },
        [] { record.destroy(); });
  };
  std::thread first(ask, std::ref(seen[0]));
  std::thread second(ask, std::ref(seen[1]));
  first.join();
  second.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(*seen[0], 7u);
}

}  // namespace
