/*
 * Tests the trace settings watcher behind the debug-info provider's ITraceSettingsSubscription,
 * which calls subscribers on its own thread whenever anything under the trace registry key
 * changes. The fixture creates the key's Default subkey, builds the product provider and takes its
 * subscription interface. It also records the open handle count, so that expect_no_watcher can
 * show the thread, events and key are gone. wait_until_armed waits for the registry notification
 * the watcher arms between rounds, so settings change only when the change will be seen. Tests
 * cover call order and thread, duplicate subscriptions, thread restart, unsubscribing during and
 * inside a call, failures to start, out of memory, a deleted key, release inside a notification,
 * and concurrent use.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hallmark_provider_host.h"
#include "hostenv/win32_controls.h"
#include "hostenv/win32_registry_controls.h"
#include "hostenv/win32_sync_controls.h"
#include "qor/win32_result.h"
#include "test_subscriber.h"

namespace {

using namespace hallmark_test;
using hostenv::win32::open_handle_count;
using hostenv::win32::registry_pending_notifications;

// The same twenty-second limit as patience, in milliseconds for the hostenv waits.
constexpr DWORD patience_ms = 20000;

class TraceSettingsWatcher : public ProviderHost {
 protected:
  void SetUp() override {
    ProviderHost::SetUp();
    // The trace key must exist, or Subscribe cannot start a watcher.
    hostenv::win32::registry_create_key(HKEY_LOCAL_MACHINE, std::u16string(default_trace_path) + u"\\Default");
    info_.reset(make<IProductInfo>());
    ASSERT_NE(info_.get(), nullptr);
    // debug_info takes the subscription interface from the debug-info provider that the product
    // provider hands out.
    subscription_.reset(debug_info<ITraceSettingsSubscription>(info_.get()));
    // Counted once the provider exists, so that only a watcher's handles make the count differ.
    handles_before_ = open_handle_count();
  }
  void TearDown() override {
    release_provider();
    ProviderHost::TearDown();
  }

  ITraceSettingsSubscription* subscription() { return subscription_.get(); }
  // Drops the subscription before the provider; when a test has already called it, TearDown finds
  // both holders empty.
  void release_provider() {
    subscription_.reset();
    info_.reset();
  }

  // Waits until the watcher thread has armed its notification: any change from now on is
  // seen, and the round of the last change is over.
  void wait_until_armed() {
    ASSERT_TRUE(hostenv::win32::registry_wait_for_pending_notifications(1, patience_ms));
  }
  // Writes TraceFileEnable under the Default subkey, which the watcher sees as a change.
  void change_settings(DWORD value = 1) { set_trace_value(u"Default", u"TraceFileEnable", value); }

  // Nothing of a watcher is left: no thread, events or key.
  void expect_no_watcher() {
    EXPECT_TRUE(hostenv::win32::wait_for_running_threads(0, 0)) << "the watcher thread has ended";
    // Handles are back to the count taken in SetUp.
    EXPECT_EQ(open_handle_count(), handles_before_);
    EXPECT_EQ(registry_pending_notifications(), 0u);
    EXPECT_EQ(hostenv::win32::registry_open_handles(), 0u);
  }

  // Shared by every subscriber of a test, so the order across subscribers is visible.
  CallLog log;
  size_t handles_before_ = 0;

 private:
  Held<IProductInfo> info_;
  Held<ITraceSettingsSubscription> subscription_;
};

TEST_F(TraceSettingsWatcher, CallsEverySubscriberInOrderOnTheWatcherThread) {
  // Each subscriber holds its own first reference, and Subscribe adds one, as first.references()
  // shows.
  TestSubscriber first(log), second(log);
  ASSERT_EQ(subscription()->Subscribe(&first), 0);
  ASSERT_EQ(subscription()->Subscribe(&second), 0);
  EXPECT_EQ(first.references(), 2u);
  wait_until_armed();

  change_settings();
  ASSERT_TRUE(log.wait_for(2));
  const auto calls = log.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].subscriber, &first);
  EXPECT_EQ(calls[1].subscriber, &second);
  // Both calls ran on the one watcher thread, not on the test's.
  EXPECT_EQ(calls[0].thread, calls[1].thread);
  EXPECT_NE(calls[0].thread, GetCurrentThreadId());

  // A change deep below the trace key counts as well.
  wait_until_armed();
  set_trace_value(u"Custom\\Deeper", u"TraceFileMaxLevel", 500);
  ASSERT_TRUE(log.wait_for(4));

  wait_until_armed();  // the round is over
  // With no call running, Unsubscribe returns the watcher's reference at once.
  EXPECT_EQ(subscription()->Unsubscribe(&first), 0);
  EXPECT_EQ(first.references(), 1u);
  EXPECT_EQ(registry_pending_notifications(), 1u) << "the watcher keeps running for the second";
  EXPECT_EQ(subscription()->Unsubscribe(&second), 0);
  EXPECT_EQ(second.references(), 1u);
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, CallsASubscriberSubscribedTwiceTwice) {
  TestSubscriber twice(log);
  // Subscribing twice lists the subscriber twice, each entry with its own reference, so one change
  // calls it twice.
  ASSERT_EQ(subscription()->Subscribe(&twice), 0);
  ASSERT_EQ(subscription()->Subscribe(&twice), 0);
  EXPECT_EQ(twice.references(), 3u);
  wait_until_armed();
  change_settings();
  ASSERT_TRUE(log.wait_for(2));
  EXPECT_EQ(log.calls()[1].subscriber, &twice);
  wait_until_armed();

  // Each unsubscribe removes one entry, and the watcher keeps running until the last is gone.
  EXPECT_EQ(subscription()->Unsubscribe(&twice), 0);
  EXPECT_EQ(twice.references(), 2u);
  EXPECT_EQ(registry_pending_notifications(), 1u) << "still subscribed once";
  EXPECT_EQ(subscription()->UnsubscribeAndWait(&twice), 0);
  EXPECT_EQ(twice.references(), 1u);
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, TheLastUnsubscribeEndsTheThreadAndALaterSubscribeStartsAnother) {
  TestSubscriber subscriber(log);
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings(1);
  ASSERT_TRUE(log.wait_for(1));
  wait_until_armed();
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  expect_no_watcher();
  // A zero timeout only checks that no thread is blocked right now.
  EXPECT_FALSE(hostenv::win32::wait_for_blocked_threads(1, 0)) << "no thread waits for changes";

  // The same subscriber can subscribe again after the watcher has stopped.
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings(2);
  ASSERT_TRUE(log.wait_for(2));
  const auto calls = log.calls();
  EXPECT_NE(calls[1].thread, calls[0].thread) << "a new watcher thread";
  wait_until_armed();
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  expect_no_watcher();
  EXPECT_EQ(subscriber.references(), 1u);
}

TEST_F(TraceSettingsWatcher, UnsubscribingDuringTheCallReturnsAtOnceAndReleasesAfterIt) {
  TestSubscriber subscriber(log);
  // hold_calls keeps the call waiting inside OnTraceSettingsChanged until let_go, so the
  // unsubscribes below happen mid-call.
  subscriber.hold_calls();
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings();
  ASSERT_TRUE(subscriber.wait_entered(1));

  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  EXPECT_EQ(subscriber.references(), 2u) << "the watcher keeps its reference during the call";
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0) << "not subscribed any more: not passed on";

  subscriber.let_go();
  // The watcher drops its reference once the held call returns.
  ASSERT_TRUE(subscriber.wait_references(1));
  // The watcher was not stopped under the call; the provider's release stops it.
  release_provider();
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, UnsubscribeAndWaitReturnsOnlyAfterTheCall) {
  TestSubscriber subscriber(log);
  subscriber.hold_calls();
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings();
  ASSERT_TRUE(subscriber.wait_entered(1));

  // Lets the test see that the unsubscriber has not come back while the call is held.
  std::atomic<bool> returned{false};
  qor::result_t result = -1;
  std::thread unsubscriber([&] {
    result = subscription()->UnsubscribeAndWait(&subscriber);
    returned = true;
  });
  // The unsubscriber sleeps in its wait while the call is held.
  ASSERT_TRUE(hostenv::win32::wait_for_blocked_threads(1, patience_ms));
  EXPECT_FALSE(returned);
  EXPECT_EQ(subscriber.references(), 2u);

  subscriber.let_go();
  unsubscriber.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(subscriber.references(), 1u) << "released before the wait ends";
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, ASubscriberWaitedForMaySubscribeAndUnsubscribeInItsCall) {
  TestSubscriber waited(log), other(log), newcomer(log);
  ASSERT_EQ(subscription()->Subscribe(&waited), 0);
  ASSERT_EQ(subscription()->Subscribe(&other), 0);
  waited.hold_calls();
  // Runs inside the held call on the watcher thread, adding newcomer and dropping other while the
  // UnsubscribeAndWait for waited is pending.
  waited.act([&] {
    EXPECT_EQ(subscription()->Subscribe(&newcomer), 0);
    EXPECT_EQ(subscription()->Unsubscribe(&other), 0);
  });
  wait_until_armed();
  change_settings();
  ASSERT_TRUE(waited.wait_entered(1));

  qor::result_t result = -1;
  std::thread unsubscriber([&] { result = subscription()->UnsubscribeAndWait(&waited); });
  ASSERT_TRUE(hostenv::win32::wait_for_blocked_threads(1, patience_ms));
  waited.let_go();
  unsubscriber.join();
  EXPECT_EQ(result, 0);
  // Both waited and other are back to only their own reference.
  EXPECT_EQ(waited.references(), 1u);
  EXPECT_EQ(other.references(), 1u);

  // Only the newcomer is left.
  wait_until_armed();
  change_settings(2);
  ASSERT_TRUE(newcomer.wait_entered(1));
  const auto calls = log.calls();
  // The latest call went to newcomer, so the subscription made inside the call took effect for
  // later rounds.
  EXPECT_EQ(calls.back().subscriber, &newcomer);
  wait_until_armed();
  EXPECT_EQ(subscription()->Unsubscribe(&newcomer), 0);
  expect_no_watcher();
  EXPECT_EQ(newcomer.references(), 1u);
}

TEST_F(TraceSettingsWatcher, ASubscriberMayUnsubscribeItselfInItsCall) {
  TestSubscriber subscriber(log);
  qor::result_t result = -1;
  // Unsubscribe runs inside the subscriber's own call on the watcher thread, and the reference is
  // dropped once that call ends.
  subscriber.act([&] { result = subscription()->Unsubscribe(&subscriber); });
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings();
  ASSERT_TRUE(subscriber.wait_references(1));
  EXPECT_EQ(result, 0);
  // As with an unsubscribe during a call, only the provider's release ends the watcher here.
  release_provider();
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, AnswersCallersWithoutSubscriptionsOrWatcher) {
  TestSubscriber subscriber(log), stranger(log);
  // With no watcher running, both unsubscribes answer exception_without_result, and a null
  // subscriber is invalid_argument.
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), qor::results::exception_without_result);
  EXPECT_EQ(subscription()->UnsubscribeAndWait(&subscriber), qor::results::exception_without_result);
  EXPECT_EQ(subscription()->Subscribe(nullptr), qor::results::invalid_argument);
  expect_no_watcher();

  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  EXPECT_EQ(subscription()->Unsubscribe(&stranger), 0) << "the watcher's Not found is not passed on";
  EXPECT_EQ(subscription()->UnsubscribeAndWait(&stranger), 0);
  // A null subscriber is also passed to the running watcher and answered with 0.
  EXPECT_EQ(subscription()->Unsubscribe(nullptr), 0);
  wait_until_armed();
  EXPECT_EQ(open_handle_count(), handles_before_ + 3) << "the watcher's thread and events stay for its subscriber";
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  expect_no_watcher();
  EXPECT_EQ(stranger.references(), 1u);
}

TEST_F(TraceSettingsWatcher, FailsToStartWithoutTraceKeyOrThread) {
  TestSubscriber subscriber(log);
  // Without the trace key, Subscribe answers file_not_found and leaves nothing behind.
  ASSERT_TRUE(hostenv::win32::registry_delete_key(HKEY_LOCAL_MACHINE, default_trace_path));
  EXPECT_EQ(subscription()->Subscribe(&subscriber), qor::results::file_not_found);
  expect_no_watcher();
  // The failed subscribe started no watcher, so the unsubscribe finds none.
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), qor::results::exception_without_result);

  hostenv::win32::registry_create_key(HKEY_LOCAL_MACHINE, default_trace_path);
  // A failed thread start comes back as the mapped Win32 error, and the subscriber's reference is
  // returned.
  hostenv::win32::fail_next_thread_start(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(subscription()->Subscribe(&subscriber), qor::Win32ErrorToResult(ERROR_NOT_ENOUGH_MEMORY));
  expect_no_watcher();
  EXPECT_EQ(subscriber.references(), 1u);

  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0) << "a later subscription tries again";
  wait_until_armed();
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, ReportsASubscriptionThatFindsNoRoom) {
  std::vector<std::unique_ptr<TestSubscriber>> listed;
  listed.push_back(std::make_unique<TestSubscriber>(log));
  ASSERT_EQ(subscription()->Subscribe(listed[0].get()), 0);
  // With the heap refusing everything, subscriptions go on until the list must grow.
  hostenv::win32::heap_fail_from_allocation(1);
  std::unique_ptr<TestSubscriber> refused;
  qor::result_t result = 0;
  while (result == 0 && listed.size() < 64) {
    auto next = std::make_unique<TestSubscriber>(log);
    result = subscription()->Subscribe(next.get());
    (result == 0 ? listed.emplace_back() : refused) = std::move(next);
  }
  hostenv::win32::heap_fail_from_allocation(0);
  EXPECT_EQ(result, qor::results::out_of_memory);
  ASSERT_NE(refused, nullptr);
  // The refused subscriber holds only its own reference.
  EXPECT_EQ(refused->references(), 1u);

  wait_until_armed();
  change_settings();
  // One change calls each listed subscriber once and the refused one not at all.
  ASSERT_TRUE(log.wait_for(listed.size()));
  wait_until_armed();
  EXPECT_EQ(log.calls().size(), listed.size()) << "only the listed subscribers are called";
  for (const auto& subscriber : listed) EXPECT_EQ(subscription()->Unsubscribe(subscriber.get()), 0);
  expect_no_watcher();
}

TEST_F(TraceSettingsWatcher, ADeletedTraceKeyEndsTheWatcherAfterTellingItsSubscribers) {
  TestSubscriber subscriber(log);
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  // Deleting the whole trace key is itself a change, so the subscriber is told.
  ASSERT_TRUE(hostenv::win32::registry_delete_key(HKEY_LOCAL_MACHINE, default_trace_path));
  ASSERT_TRUE(log.wait_for(1));
  // Arming again fails on the deleted key, and the thread ends on its own. The call may
  // still run, which keeps the watcher until the provider goes.
  EXPECT_EQ(subscription()->Unsubscribe(&subscriber), 0);
  release_provider();
  expect_no_watcher();
  EXPECT_EQ(subscriber.references(), 1u);
}

TEST_F(TraceSettingsWatcher, TheProviderMayBeReleasedInsideANotification) {
  TestSubscriber subscriber(log);
  {
    // Builds the library instance, which keeps this copy of the module loaded while the
    // watcher thread finishes on its own.
    Held<IProductInfo> info(make<IProductInfo>());
    qor::string16_t name;
    ASSERT_EQ(info->GetProductName(&name), 0);
  }
  // The subscriber releases the provider from inside its notification on the watcher thread.
  subscriber.act([&] { release_provider(); });
  ASSERT_EQ(subscription()->Subscribe(&subscriber), 0);
  wait_until_armed();
  change_settings();
  // The watcher thread ends on its own once the provider has gone, letting go of the
  // subscriber.
  ASSERT_TRUE(hostenv::win32::wait_for_running_threads(0, patience_ms));
  EXPECT_EQ(subscriber.references(), 1u);
  // Exactly one call: no further round ran after the provider was gone.
  EXPECT_EQ(log.calls().size(), 1u);
  EXPECT_EQ(hostenv::win32::registry_open_handles(), 0u);
}

TEST_F(TraceSettingsWatcher, ServesSubscriptionsFromManyThreadsWhileTheSettingsChange) {
  constexpr int thread_count = 4;
  constexpr int rounds = 40;
  std::vector<std::unique_ptr<TestSubscriber>> subscribers;
  for (int i = 0; i < thread_count; ++i) subscribers.push_back(std::make_unique<TestSubscriber>(log));
  // steady stays subscribed throughout, keeping one watcher running while the others come and go.
  TestSubscriber steady(log);
  ASSERT_EQ(subscription()->Subscribe(&steady), 0);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < rounds; ++round) {
        if (subscription()->Subscribe(subscribers[i].get()) != 0) ++failures;
        // Odd rounds use UnsubscribeAndWait and even rounds Unsubscribe, so both paths race with
        // notifications.
        const qor::result_t gone = round % 2 ? subscription()->UnsubscribeAndWait(subscribers[i].get())
                                             : subscription()->Unsubscribe(subscribers[i].get());
        if (gone != 0) ++failures;
      }
    });
  }
  // Two hundred writes of distinct values make a stream of changes while the threads subscribe and
  // unsubscribe.
  for (DWORD value = 0; value < 200; ++value) change_settings(value);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);

  // The steady subscriber hears one more change once the storm is over.
  wait_until_armed();
  const size_t heard = log.calls().size();
  change_settings(1000);
  ASSERT_TRUE(log.wait_for(heard + 1));
  EXPECT_EQ(subscription()->Unsubscribe(&steady), 0);
  release_provider();
  // A subscriber dropped by Unsubscribe during a call is released only after that call, so the
  // test waits for each count to return to one.
  for (auto& subscriber : subscribers) EXPECT_TRUE(subscriber->wait_references(1));
  EXPECT_EQ(steady.references(), 1u);
  expect_no_watcher();
}

}  // namespace
