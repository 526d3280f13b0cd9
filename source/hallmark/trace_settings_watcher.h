#pragma once

// The watcher behind the trace settings subscriptions: its subscriber list, and the watch
// loop that its thread runs, waiting for a change anywhere below the product's "trace" key
// and then calling every subscriber. One thread notifies, so an entry is in use by at most
// one call at a time.
#include <windows.h>

#include "platform/hallmark/product_info_provider.h"
#include "qor/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "runnable.h"
#include "system/registry_helpers.h"

namespace hallmark {

// One subscription. An entry whose four members are all empty is free and is reused by the
// next subscription.
struct SubscriberEntry {
  // The subscriber with one reference held.
  ITraceSettingsSubscriber* subscriber = nullptr;
  // A subscriber unsubscribed while being called; its reference goes when the call ends.
  ITraceSettingsSubscriber* deferred = nullptr;
  // Notifications running for this entry.
  uint32_t inUse = 0;
  // Signalled when the last notification running for the entry ends.
  HANDLE waiter = nullptr;

  bool free() const { return subscriber == nullptr && deferred == nullptr && inUse == 0 && waiter == nullptr; }
};

class TraceSettingsWatcher : public ITraceSettingsSubscription, public IRunnable {
 public:
  using interfaces = qor::interface_map<ITraceSettingsSubscription, IRunnable>;
  static constexpr bool clears_out_on_query_miss = true;

  // Opens the trace key for notification and creates the change and stop events; throws
  // qor::CheckResultFailedException when one of them fails.
  explicit TraceSettingsWatcher(const qor::string16_t& traceKeyPath);
  // Releases the subscribers still listed.
  ~TraceSettingsWatcher();
  TraceSettingsWatcher(const TraceSettingsWatcher&) = delete;
  TraceSettingsWatcher& operator=(const TraceSettingsWatcher&) = delete;

  // 0; 0x80000041 when the list cannot grow.
  qor::result_t QOR_CALL Subscribe(ITraceSettingsSubscriber* subscriber) override;
  // 0 when removed, 1 when deferred because the subscriber is being called, 0x8000004C when
  // it is not subscribed.
  qor::result_t QOR_CALL Unsubscribe(ITraceSettingsSubscriber* subscriber) override;
  // As Unsubscribe, but returns only after a running call of the subscriber has ended: 0, or
  // 0x8000004C.
  qor::result_t QOR_CALL UnsubscribeAndWait(ITraceSettingsSubscriber* subscriber) override;

  // The watch loop: until the stop event, arm the notification, wait, notify everybody.
  // Ends early, with the mapped error, when the notification cannot be armed (the key was
  // deleted).
  qor::result_t QOR_CALL Run() override;

  // Tells the watch loop to end.
  void Stop();
  // Whether every entry is free: no subscription and no notification running.
  bool Idle();

 private:
  // Takes the subscriber out of its entry (or defers it while it is called); `release`
  // receives the reference to give up, `waiter` (when asked for) the event to wait on.
  qor::result_t Remove(ITraceSettingsSubscriber* subscriber, ITraceSettingsSubscriber*& release, HANDLE* waiter);
  // Calls every subscriber listed when the round starts.
  void NotifyAll();

  CRITICAL_SECTION lock_;
  qor::types::vector_t<SubscriberEntry> entries_;
  HANDLE changeEvent_ = nullptr;
  HANDLE stopEvent_ = nullptr;
  qor::system::RegistryKey key_;
};

}  // namespace hallmark
