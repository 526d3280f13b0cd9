/*
 * Forwards settings-changed events to a target that can be detached at any time. The lock is held
 * across each forward, so Detach waits for an event already in progress. Any exception from the
 * target is traced and returned as a result code instead of escaping to the host.
 */
#include "settings_changed_events_proxy.h"

#include <mutex>

#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"

namespace compatibility_layer {

namespace {
constexpr char forward_prefix[] =
    "compatibility_layer::SettingsChangedEventsProxy<struct app_core::facade::IServiceSettingsEvents>::"
    "OnServiceSettingsChanged: ";
}  // namespace

SettingsChangedEventsProxy::SettingsChangedEventsProxy(qor::IServiceLocator* locator,
                                                       app_core::facade::IServiceSettingsEvents* target)
    : tracer_(qor::GetInterface<qor::ITracer>(locator)), target_(target) {}

qor::result_t SettingsChangedEventsProxy::OnServiceSettingsChanged(uint32_t serviceKey, uint32_t argument1,
                                                                   uint32_t argument2) {
  try {
    // The target pointer is tested and used under the same lock that Detach takes.
    std::lock_guard guard(lock_);
    if (target_ == nullptr) return qor::results::false_;
    return target_->OnServiceSettingsChanged(serviceKey, argument1, argument2);
  } catch (...) {
    return qor::TraceCurrentException(tracer_.get(), forward_prefix);
  }
}

// Other settings events are acknowledged and dropped, whether or not a target is attached.
qor::result_t SettingsChangedEventsProxy::OnServiceSettingsEvent(uint32_t) { return qor::results::ok; }

void SettingsChangedEventsProxy::Detach() {
  std::lock_guard guard(lock_);
  target_ = nullptr;
}

}  // namespace compatibility_layer
