#pragma once

// The compatible-settings adapter of the loaded setmorph over the facade host, with the
// host's secure-desktop confirmation and settings-events subscription, and sinks that record
// their notifications.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "components/compatibility_layer/compatible_settings.h"
#include "components/compatibility_layer/service_settings_events.h"
#include "facade_host.h"
#include "qorhost/confirmation_doubles.h"
#include "qorhost/ref_counted.h"
#include "qorhost/settings_store_doubles.h"

namespace adapter_host {

using compatibility_layer::ICompatibleSettings;
using compatibility_layer::ICompatibleSettingsEvents;
using compatibility_layer::ICompatibleSettingsEventsSubscription;
using qorhost::Ref;

inline constexpr uint32_t adapter_class = 0xa3061b82;
inline constexpr uint32_t profile_changed_class = 0xc5f5a72e;
inline constexpr uint32_t profile_changed_id = 0x1004;
inline constexpr dremo_settings_compatibility::SettingsType adapter_type{5};

class Sink;

// The notifications of every sink of a test, in call order.
class NotificationLog {
 public:
  struct Notification {
    const Sink* sink;
    uint32_t settingsId;
    bool operator==(const Notification&) const = default;
  };

  void add(const Notification& notification) {
    std::lock_guard guard(mutex_);
    notifications_.push_back(notification);
  }
  std::vector<Notification> notifications() const {
    std::lock_guard guard(mutex_);
    return notifications_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> notifications_;
};

// Records each notification, then runs its action (if any) and answers its code.
class Sink final : public qorhost::RefCounted<Sink, ICompatibleSettingsEvents> {
 public:
  explicit Sink(NotificationLog& log) : log_(log) {}
  ~Sink() override = default;

  qor::result_t QOR_CALL OnChanged(uint32_t settingsId) override {
    log_.add({this, settingsId});
    if (action) action(settingsId);
    return answer;
  }

  qor::result_t answer = qor::results::ok;
  std::function<void(uint32_t settingsId)> action;

 private:
  NotificationLog& log_;
};

class AdapterHost {
 public:
  AdapterHost() {
    host.locator->provide(ISecureDesktopConfirmation::iid, confirmation.get());
    host.locator->provide(app_core::facade::IServiceSettingsEventsSubscription::iid, service_events.get());
    host.FillProduct();
  }
  ~AdapterHost() {
    if (adapter_) adapter_->Release();
  }
  AdapterHost(const AdapterHost&) = delete;
  AdapterHost& operator=(const AdapterHost&) = delete;

  // The adapter the module creates, made once.
  ICompatibleSettings* Adapter() {
    if (adapter_ == nullptr) adapter_ = static_cast<ICompatibleSettings*>(host.CreateObject(adapter_class, ICompatibleSettings::iid));
    return adapter_;
  }
  // Lets the adapter go; later messages find no receiver of it.
  void ReleaseAdapter() {
    if (adapter_) adapter_->Release();
    adapter_ = nullptr;
  }

  // The adapter's subscription interface, held by the adapter's reference.
  ICompatibleSettingsEventsSubscription* Subscription() {
    void* out = nullptr;
    EXPECT_EQ(Adapter()->QueryInterface(ICompatibleSettingsEventsSubscription::iid, &out), 0);
    auto* subscription = static_cast<ICompatibleSettingsEventsSubscription*>(out);
    subscription->Release();
    return subscription;
  }

  // A new sink that the test owns (one reference).
  Ref<Sink> NewSink() { return Ref<Sink>::make(log); }

  // The settings ids of type 5 by dependent profile, as the facade lists them.
  std::map<std::string, std::set<uint32_t>> IdsByProfile() {
    qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> supported;
    EXPECT_EQ(host.Facade()->GetSupportedSettings(&supported, adapter_type), 0);
    std::map<std::string, std::set<uint32_t>> ids;
    for (const auto& info : supported)
      for (const auto& profile : info.dependentProfiles) ids[profile.name.c_str()].insert(info.id);
    return ids;
  }
  // A profile that `count` or more settings ids depend on, with its ids.
  std::pair<std::string, std::vector<uint32_t>> ProfileWithIds(size_t count) {
    for (const auto& [name, ids] : IdsByProfile())
      if (ids.size() >= count) return {name, std::vector<uint32_t>(ids.begin(), ids.end())};
    ADD_FAILURE() << "no profile with " << count << " settings ids";
    return {};
  }

  // The profile-changed message of the task manager for the profile's record, with the
  // message id and parameters size given; the message system's answer.
  tollen::error_t SendProfileChanged(const std::string& profile, uint32_t msgId = profile_changed_id,
                                     uint32_t parametersSize = 0xFFFFFFFFu) {
    const auto record = host.task_manager.profile(profile.c_str());
    void* treeTop = static_cast<TollenTaskManager*>(&host.task_manager);
    return host.root.SendMessage(profile_changed_class, msgId, treeTop, nullptr, treeTop, record.get(),
                                 parametersSize);
  }

  facade_host::Host host;
  Ref<qorhost::SecureDesktopConfirmation> confirmation = Ref<qorhost::SecureDesktopConfirmation>::make();
  Ref<qorhost::ServiceSettingsEventsSubscription> service_events =
      Ref<qorhost::ServiceSettingsEventsSubscription>::make();
  NotificationLog log;

 private:
  ICompatibleSettings* adapter_ = nullptr;
};

}  // namespace adapter_host
