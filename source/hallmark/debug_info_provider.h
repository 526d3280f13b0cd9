#pragma once

// The trace and dump settings provider: answers the trace settings, file names and folders
// from the product's registry keys and environment values, read anew on every question, and
// runs a watcher thread while it has subscribers to changes of the trace settings.
#include <windows.h>

#include "platform/hallmark/product_info_provider.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "trace_settings_watcher.h"

namespace hallmark {

class DebugInfoProvider : public ITraceSettingsSubscription, public IDebugInfo, public ITraceRotationInfo {
 public:
  using interfaces = qor::interface_map<ITraceSettingsSubscription, IDebugInfo, ITraceRotationInfo>;
  static constexpr bool clears_out_on_query_miss = true;

  DebugInfoProvider();
  // Stops the watcher.
  ~DebugInfoProvider();
  DebugInfoProvider(const DebugInfoProvider&) = delete;
  DebugInfoProvider& operator=(const DebugInfoProvider&) = delete;

  // Starts the watcher on the first subscription: 0; the failure to start it (0x80010102
  // when the trace key does not exist); 0x80000041 when the watcher cannot list the
  // subscriber; 0x80000046 for a null subscriber.
  qor::result_t QOR_CALL Subscribe(ITraceSettingsSubscriber* subscriber) override;
  // Stops the watcher when no subscription is left: 0 whatever the watcher answers;
  // 0x80000151 without a watcher.
  qor::result_t QOR_CALL Unsubscribe(ITraceSettingsSubscriber* subscriber) override;
  // The same, returning only after a running call of the subscriber has ended. The wait
  // happens outside the provider's lock, so that the subscriber being waited for may still
  // subscribe or unsubscribe from its notification.
  qor::result_t QOR_CALL UnsubscribeAndWait(ITraceSettingsSubscriber* subscriber) override;

  qor::result_t QOR_CALL GetReservedSwitch(bool* on) override;
  qor::result_t QOR_CALL IsTraceFileEnabled(bool* enabled) override;
  qor::result_t QOR_CALL GetTraceFileMaxLevel(uint32_t* level) override;
  qor::result_t QOR_CALL IsTraceDebugEnabled(bool* enabled) override;
  qor::result_t QOR_CALL GetTraceDebugMaxLevel(uint32_t* level) override;
  qor::result_t QOR_CALL GetLogFilePath(const qor::string16_t& name, qor::string16_t* path) override;
  qor::result_t QOR_CALL GetDumpPrefix(qor::string16_t* prefix) override;
  qor::result_t QOR_CALL GetDumpWriterName(qor::string16_t* name) override;
  qor::result_t QOR_CALL GetTraceRoot(qor::string16_t* folder) override;
  qor::result_t QOR_CALL IsDumpOnAssertEnabled() override;

  qor::result_t QOR_CALL IsRotationEnabled(bool* enabled) override;
  qor::result_t QOR_CALL GetRotationSettings(TraceRotationSettings* settings) override;

 private:
  using Watcher = qor::Object<TraceSettingsWatcher>;

  // A watcher over the trace key and its thread; throws when either cannot be had.
  void StartWatcher();
  // Ends the watcher thread (waiting for it unless called on it) and drops the watcher.
  void StopWatcher() noexcept;

  // Guards the watcher members; taken before the watcher's own lock.
  CRITICAL_SECTION lock_;
  DWORD watcherThreadId_ = 0;
  HANDLE watcherThread_ = nullptr;
  qor::objptr_t<Watcher> watcher_;
};

}  // namespace hallmark
