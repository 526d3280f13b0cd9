#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "components/compatibility_layer/compatible_settings.h"
#include "components/compatibility_layer/service_settings_events.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "event_dispatcher_tracing_proxy.h"
#include "qor/class_factory.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "settings_changed_events_proxy.h"
#include "tollen_helpers/tollen_msg_subscriber.h"

namespace compatibility_layer {

inline constexpr char compatible_settings_dispatcher_name[] =
    "product::EventDispatcherTracingProxy<struct compatibility_layer::ICompatibleSettingsEventsSubscription,struct "
    "compatibility_layer::ICompatibleSettingsEvents>";

using CompatibleSettingsEventDispatcher =
    product::EventDispatcherTracingProxy<ICompatibleSettingsEventsSubscription, ICompatibleSettingsEvents,
                                         compatible_settings_dispatcher_name>;

// The object of class 0xa3061b82: the settings of type 5 through a facade of its own, applied
// only once the secure desktop confirms them, and notifications of the settings ids whose
// product profiles the task manager reports changed. Notifications go to every subscriber
// once per settings id of the changed profile, ids ascending; a failing subscriber ends them.
class CompatibleSettingsAdapter : public ICompatibleSettings,
                                  public app_core::facade::IServiceSettingsEvents,
                                  public CompatibleSettingsEventDispatcher {
 public:
  using interfaces = qor::interface_map<ICompatibleSettings, app_core::facade::IServiceSettingsEvents,
                                        ICompatibleSettingsEventsSubscription>;

  // Needs the host's tracer, task-manager provider and settings-events subscription, and
  // everything the facade needs; throws when one of them fails.
  explicit CompatibleSettingsAdapter(qor::ObjectCreationArgs& args);
  // Unsubscribes from the host's settings events and stops the message delivery before the
  // state that handlers use goes away.
  ~CompatibleSettingsAdapter();

  qor::result_t QOR_CALL GetSettings(uint32_t settingsId, qor::any_struct_t* settings) override;
  // 0x80000051 when the secure desktop refuses the settings.
  qor::result_t QOR_CALL ApplyUnlockedSettings(const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL GetSettingsByLevel(uint32_t serId, uint32_t level, qor::any_struct_t* settings) override;
  qor::result_t QOR_CALL GetLevelBySettings(const qor::any_struct_t& settings, uint32_t* level) override;
  qor::result_t QOR_CALL GetTaskSettings(const qor::string8_t& taskId, qor::any_struct_t* settings) override;
  // The settings are a task envelope (anything else answers 0x80000046); the secure desktop
  // is asked about its component settings. 0x80000051 when it refuses them.
  qor::result_t QOR_CALL ApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;

  // Traced only.
  qor::result_t QOR_CALL OnServiceSettingsChanged(uint32_t serviceKey, uint32_t argument1,
                                                  uint32_t argument2) override;
  qor::result_t QOR_CALL OnServiceSettingsEvent(uint32_t serviceKey) override;

  // The profile-changed message of the task manager; other messages answer 0. Answers an
  // older-framework error code.
  int32_t MsgReceive(const tollen_helpers::tollen_msg_subscriber::TollenMessage& message);

 private:
  // The host's settings-events subscription and the sink subscribed through it.
  class ProxySubscription {
   public:
    // 0x80000067 while a sink is subscribed.
    qor::result_t Subscribe(qor::objptr_t<app_core::facade::IServiceSettingsEventsSubscription> subscription,
                            app_core::facade::IServiceSettingsEvents* sink);
    // Unsubscribes the sink and lets the subscription go; 0 when nothing is subscribed.
    qor::result_t Unsubscribe();

   private:
    qor::objptr_t<app_core::facade::IServiceSettingsEventsSubscription> subscription_;
    qor::objptr_t<app_core::facade::IServiceSettingsEvents> sink_;
  };

  // The notification of the subscribers for a profile-changed message.
  int32_t NotifySubscribers(const tollen_helpers::tollen_msg_subscriber::TollenMessage& message);
  // Whether the secure desktop lets the structure be applied; a missing or failing
  // confirmation throws.
  bool Confirmed(const qor::anyptr_t& settings) const;
  void TraceStructure(const char* method, const qor::any_struct_t& settings) const;

  qor::objptr_t<qor::IServiceLocator> locator_;
  std::unordered_map<std::string, std::set<uint32_t>> settingsIdsByProfile_;
  qor::objptr_t<dremo_settings_compatibility::ISettingsCompatibilityFacade> facade_;
  qor::objptr_t<tollen_helpers::tollen_msg_subscriber::TollenMsgSubscriber> msgSubscriber_;
  qor::objptr_t<SettingsChangedEventsProxy> settingsChangedEventsProxy_;
  ProxySubscription settingsChangedEventProxySubscriber_;
};

}  // namespace compatibility_layer
