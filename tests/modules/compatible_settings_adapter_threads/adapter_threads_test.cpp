// The adapter's notifications run on the threads that deliver the task manager's messages,
// while the host subscribes, unsubscribes and lets the adapter go on its own threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compatible_settings_adapter_host.h"

namespace {

using adapter_host::AdapterHost;
using adapter_host::Sink;
using qorhost::Ref;

// Long enough that only a fault makes a wait run out.
constexpr std::chrono::seconds patience{30};

// A one-way signal between two threads.
class Signal {
 public:
  void set() {
    std::lock_guard guard(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, patience, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The host's last reference may go on another thread while a notification runs: the delivery
// keeps the adapter (and with it its reference to the sink) until the notification is done,
// and the adapter goes then.
TEST(CompatibleSettingsAdapterThreads, TheAdapterOutlivesANotificationRunningOnAnotherThread) {
  AdapterHost host;
  // Named apart: clang 14 lambdas cannot capture structured bindings.
  const auto changed = host.ProfileWithIds(1);
  const std::string& profile = changed.first;
  const std::vector<uint32_t>& ids = changed.second;
  const Ref<Sink> sink = host.NewSink();
  ASSERT_EQ(host.Subscription()->Subscribe(sink.get()), 0);
  Signal entered;
  Signal go;
  Signal released;
  std::atomic<uint32_t> sinkReferencesAfterRelease{0};
  sink->action = [&](uint32_t) {
    entered.set();
    go.wait();
    if (sinkReferencesAfterRelease.load() == 0) sinkReferencesAfterRelease = sink->references();
  };

  std::thread delivery([&] { host.SendProfileChanged(profile); });
  ASSERT_TRUE(entered.wait());
  std::thread destroyer([&] {
    host.ReleaseAdapter();
    released.set();
  });
  const bool releaseReturned = released.wait();
  go.set();
  destroyer.join();
  delivery.join();

  EXPECT_TRUE(releaseReturned) << "the host's release does not wait for the delivery";
  EXPECT_EQ(sinkReferencesAfterRelease.load(), 2u) << "the adapter went while its notification still ran";
  EXPECT_EQ(host.log.notifications().size(), ids.size());
  // The adapter went with the delivery: its receiver is closed, a later message reaches nobody.
  EXPECT_EQ(host.SendProfileChanged(profile), 0);
  EXPECT_EQ(host.log.notifications().size(), ids.size());
  EXPECT_EQ(host.host.root.receiver_count(), 0u);
  EXPECT_EQ(sink->references(), 1u);
}

TEST(CompatibleSettingsAdapterThreads, SubscriptionsChangeWhileMessagesAreDelivered) {
  AdapterHost host;
  const auto changed = host.ProfileWithIds(1);
  const std::string& profile = changed.first;
  auto* subscription = host.Subscription();
  constexpr int subscribers = 3;
  constexpr int rounds = 40;
  std::vector<Ref<Sink>> sinks;
  for (int i = 0; i < subscribers; ++i) sinks.push_back(host.NewSink());
  const Ref<Sink> steady = host.NewSink();
  ASSERT_EQ(subscription->Subscribe(steady.get()), 0);

  std::atomic<bool> done{false};
  std::thread delivery([&] {
    while (!done.load()) EXPECT_EQ(host.SendProfileChanged(profile), 0);
  });
  std::vector<std::thread> changers;
  for (const Ref<Sink>& sink : sinks) {
    changers.emplace_back([&, raw = sink.get()] {
      for (int round = 0; round < rounds; ++round) {
        EXPECT_EQ(subscription->Subscribe(raw), 0);
        const qor::result_t left = subscription->Unsubscribe(raw);
        EXPECT_TRUE(left == qor::results::ok || left == qor::results::false_) << left;
      }
    });
  }
  for (std::thread& changer : changers) changer.join();
  done = true;
  delivery.join();

  // Every deferred release has happened once the last walk left its entry.
  for (const Ref<Sink>& sink : sinks) EXPECT_EQ(sink->references(), 1u);
  EXPECT_EQ(steady->references(), 2u);
  EXPECT_EQ(subscription->Unsubscribe(steady.get()), 0);
}

}  // namespace
