// The subscriptions of the trace and dump settings provider and the life of its watcher
// thread.
#include <windows.h>

#include <memory>

#include "debug_info_provider.h"
#include "platform/hallmark/hallmark.h"
#include "provider_source.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/win32_result.h"
#include "system/critical_section_lock.h"

namespace hallmark {

namespace {

// What the watcher thread runs; it owns a reference to the watcher until the loop ends.
struct WatcherThreadStart {
  qor::objptr_t<IRunnable> runnable;
};

unsigned WINAPI run_watcher(void* argument) {
  const std::unique_ptr<WatcherThreadStart> start(static_cast<WatcherThreadStart*>(argument));
  start->runnable->Run();
  return 0;
}

// An unsubscription without a watcher fails the provider's check, which has no result code
// of its own.
qor::result_t no_watcher(int32_t line) noexcept {
  try {
    throw qor::CheckFailedException(provider_source::file, line);
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

}  // namespace

void DebugInfoProvider::StartWatcher() {
  Watcher* created = Watcher::Create(GetLocalProductInfo().GetTraceKeyPath());
  auto watcher = qor::objptr_t<Watcher>::attach(created);
  auto start = std::make_unique<WatcherThreadStart>(
      WatcherThreadStart{qor::objptr_t<IRunnable>(static_cast<IRunnable*>(created))});
  unsigned threadId = 0;
  const uintptr_t thread = _beginthreadex(nullptr, 0, run_watcher, start.get(), 0, &threadId);
  if (thread == 0)
    throw qor::CheckResultFailedException(provider_source::file, provider_source::thread_start_line,
                                          qor::LastErrorToResult());
  start.release();
  if (watcherThread_) CloseHandle(watcherThread_);
  watcherThread_ = reinterpret_cast<HANDLE>(thread);
  watcherThreadId_ = threadId;
  watcher_ = std::move(watcher);
}

void DebugInfoProvider::StopWatcher() noexcept {
  watcher_->Stop();
  // The provider may lose its last reference inside a notification, on the watcher thread
  // itself: that thread cannot wait for its own end, and ends once the notification returns.
  if (watcherThreadId_ != GetCurrentThreadId()) WaitForSingleObject(watcherThread_, INFINITE);
  CloseHandle(watcherThread_);
  watcherThread_ = nullptr;
  watcherThreadId_ = 0;
  watcher_.reset();
}

qor::result_t DebugInfoProvider::Subscribe(ITraceSettingsSubscriber* subscriber) {
  if (subscriber == nullptr) return qor::results::invalid_argument;
  CriticalSectionLock guard(lock_);
  try {
    if (!watcher_) StartWatcher();
    // A subscription the watcher could not list is reported: its subscriber would never be
    // called.
    return watcher_->Subscribe(subscriber);
  } catch (...) {
    return qor::TraceCurrentException(nullptr, nullptr);
  }
}

qor::result_t DebugInfoProvider::Unsubscribe(ITraceSettingsSubscriber* subscriber) {
  CriticalSectionLock guard(lock_);
  if (!watcher_) return no_watcher(provider_source::unsubscribe_line);
  watcher_->Unsubscribe(subscriber);
  // An entry still in use keeps the watcher: it is never stopped under a notification.
  if (watcher_->Idle()) StopWatcher();
  return qor::results::ok;
}

qor::result_t DebugInfoProvider::UnsubscribeAndWait(ITraceSettingsSubscriber* subscriber) {
  qor::objptr_t<Watcher> watcher;
  {
    CriticalSectionLock guard(lock_);
    if (!watcher_) return no_watcher(provider_source::unsubscribe_and_wait_line);
    watcher = watcher_;
  }
  // Waiting under the provider's lock would deadlock a notification that subscribes or
  // unsubscribes while it is being waited for.
  const qor::result_t result = watcher->UnsubscribeAndWait(subscriber);
  {
    CriticalSectionLock guard(lock_);
    // Another caller may have stopped this watcher, or started a new one, meanwhile.
    if (watcher_ == watcher && watcher_->Idle()) StopWatcher();
  }
  // Not being subscribed is no failure here; failing to wait is.
  return result == qor::results::not_found ? qor::results::ok : result;
}

}  // namespace hallmark
