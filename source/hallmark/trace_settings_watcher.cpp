/*
 * Keeps a list of subscribers, each holding one reference, and runs a loop that waits for a
 * registry change below the trace key or for the stop event. Subscribe, Unsubscribe and
 * UnsubscribeAndWait change the list under lock_, while NotifyAll calls each subscriber with the
 * lock released and its entry marked inUse. Remove moves a subscriber being called to deferred,
 * and NotifyAll releases it and signals any waiter once the call ends; references are released
 * outside the lock.
 */
#include "trace_settings_watcher.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "provider_source.h"
#include "qor/exception/exception.h"
#include "qor/win32_result.h"
#include "system/critical_section_lock.h"

namespace hallmark {

namespace {

constexpr REGSAM notify_access = KEY_NOTIFY | KEY_WOW64_32KEY;

HANDLE create_auto_reset_event(int32_t line) {
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) throw qor::CheckResultFailedException(provider_source::file, line, qor::LastErrorToResult());
  return event;
}

}  // namespace

TraceSettingsWatcher::TraceSettingsWatcher(const qor::string16_t& traceKeyPath) {
  DWORD error = ERROR_SUCCESS;
  if (qor::system::OpenRegistryKey(error, *key_.out(), HKEY_LOCAL_MACHINE, traceKeyPath.c_str(), notify_access) !=
      ERROR_SUCCESS)
    throw qor::CheckResultFailedException(provider_source::file, provider_source::watcher_key_line,
                                          qor::Win32ErrorToResult(error));
  changeEvent_ = create_auto_reset_event(provider_source::change_event_line);
  try {
    stopEvent_ = create_auto_reset_event(provider_source::stop_event_line);
  } catch (...) {
    CloseHandle(changeEvent_);
    throw;
  }
  InitializeCriticalSection(&lock_);
}

TraceSettingsWatcher::~TraceSettingsWatcher() {
  for (SubscriberEntry& entry : entries_) {
    if (entry.subscriber) entry.subscriber->Release();
    if (entry.deferred) entry.deferred->Release();
  }
  DeleteCriticalSection(&lock_);
  CloseHandle(stopEvent_);
  CloseHandle(changeEvent_);
}

qor::result_t TraceSettingsWatcher::Subscribe(ITraceSettingsSubscriber* subscriber) {
  CriticalSectionLock guard(lock_);
  SubscriberEntry* taken = nullptr;
  for (SubscriberEntry& entry : entries_) {
    // Entries are never erased, only emptied and reused, so an index NotifyAll read stays valid
    // even when push_back moves them.
    if (entry.free()) {
      taken = &entry;
      break;
    }
  }
  if (taken == nullptr) {
    try {
      entries_.push_back(SubscriberEntry{});
    } catch (const std::bad_alloc&) {
      return qor::results::out_of_memory;
    } catch (const std::length_error&) {
      return qor::results::out_of_memory;
    }
    taken = &entries_[entries_.size() - 1];
  }
  // There is no duplicate check: subscribing one object twice gives two entries and two
  // references, and each Unsubscribe takes the first listed.
  subscriber->AddRef();
  taken->subscriber = subscriber;
  return qor::results::ok;
}

qor::result_t TraceSettingsWatcher::Remove(ITraceSettingsSubscriber* subscriber, ITraceSettingsSubscriber*& release,
                                           HANDLE* waiter) {
  if (subscriber == nullptr) return qor::results::not_found;
  CriticalSectionLock guard(lock_);
  // Only a listed subscriber is matched: one already deferred has been unsubscribed, and
  // taking it again would give up its reference while it is being called.
  for (SubscriberEntry& entry : entries_) {
    if (entry.subscriber != subscriber) continue;
    if (entry.inUse == 0) {
      // The caller releases this reference after the lock is gone, so Release never runs under
      // lock_.
      release = std::exchange(entry.subscriber, nullptr);
      return qor::results::ok;
    }
    // While the subscriber is being called its entry holds neither a deferred subscriber
    // nor a waiter.
    entry.deferred = std::exchange(entry.subscriber, nullptr);
    if (waiter) {
      *waiter = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      // The subscriber is already deferred here, so it is still released after its call; only the
      // wait is lost.
      if (*waiter == nullptr) return qor::LastErrorToResult();
      entry.waiter = *waiter;
    }
    return qor::results::false_;
  }
  return qor::results::not_found;
}

qor::result_t TraceSettingsWatcher::Unsubscribe(ITraceSettingsSubscriber* subscriber) {
  ITraceSettingsSubscriber* release = nullptr;
  const qor::result_t result = Remove(subscriber, release, nullptr);
  if (release) release->Release();
  return result;
}

qor::result_t TraceSettingsWatcher::UnsubscribeAndWait(ITraceSettingsSubscriber* subscriber) {
  ITraceSettingsSubscriber* release = nullptr;
  HANDLE waiter = nullptr;
  const qor::result_t result = Remove(subscriber, release, &waiter);
  if (release) release->Release();
  if (result != qor::results::false_) return result;
  // The waiter is a manual-reset event, so it stays signalled and this wait returns even when the
  // call ended before the wait began.
  WaitForSingleObject(waiter, INFINITE);
  CloseHandle(waiter);
  return qor::results::ok;
}

qor::result_t TraceSettingsWatcher::Run() {
  const HANDLE events[] = {stopEvent_, changeEvent_};
  for (;;) {
    // The notification is asynchronous, covers the whole subtree and fires once, so it is armed
    // again on every round.
    const LSTATUS armed = RegNotifyChangeKeyValue(key_.get(), TRUE, REG_NOTIFY_CHANGE_LAST_SET, changeEvent_, TRUE);
    // The key is gone: nothing will be reported any more.
    if (armed != ERROR_SUCCESS) return qor::Win32ErrorToResult(static_cast<uint32_t>(armed));
    // stopEvent_ comes first, so when both events are signalled the stop wins.
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (woken == WAIT_FAILED) return qor::LastErrorToResult();
    if (woken != WAIT_OBJECT_0 + 1) return qor::results::ok;
    // Changes made from here until the next arming are only seen through a later change.
    NotifyAll();
  }
}

void TraceSettingsWatcher::NotifyAll() {
  uint32_t count = 0;
  {
    CriticalSectionLock guard(lock_);
    // Only the size is kept; each entry is read again by index under the lock, because Subscribe
    // may move the entries meanwhile.
    count = entries_.size();
  }
  for (uint32_t i = 0; i < count; ++i) {
    ITraceSettingsSubscriber* subscriber = nullptr;
    {
      CriticalSectionLock guard(lock_);
      subscriber = entries_[i].subscriber;
      if (subscriber == nullptr) continue;
      ++entries_[i].inUse;
    }
    subscriber->OnTraceSettingsChanged();
    ITraceSettingsSubscriber* deferred = nullptr;
    HANDLE waiter = nullptr;
    {
      CriticalSectionLock guard(lock_);
      SubscriberEntry& entry = entries_[i];
      // With one notifying thread inUse only moves between 0 and 1, so the deferred reference and
      // the waiter are taken whenever it returns to 0.
      if (--entry.inUse == 0) {
        deferred = std::exchange(entry.deferred, nullptr);
        waiter = std::exchange(entry.waiter, nullptr);
      }
    }
    if (deferred) deferred->Release();
    // The waiter was cleared from the entry first, since UnsubscribeAndWait closes the handle once
    // it is signalled.
    if (waiter) SetEvent(waiter);
  }
}

void TraceSettingsWatcher::Stop() { SetEvent(stopEvent_); }

bool TraceSettingsWatcher::Idle() {
  CriticalSectionLock guard(lock_);
  for (const SubscriberEntry& entry : entries_)
    if (!entry.free()) return false;
  return true;
}

}  // namespace hallmark
