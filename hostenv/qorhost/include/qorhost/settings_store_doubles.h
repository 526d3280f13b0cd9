#pragma once

// Doubles of the host's stores: persistent values, aggregated settings and the subscription
// to service settings events.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "components/compatibility_layer/aggregated_settings_store.h"
#include "components/compatibility_layer/service_settings_events.h"
#include "qor/interfaces/persistent_data.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// Values of kind 9 (32-bit numbers) and 15 (UTF-16 texts) by name, and values of other kinds
// that a test gives; a missing value answers 0x8000004C.
class PersistentData final : public RefCounted<PersistentData, IPersistentData>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL GetValue(const qor::string16_t& name, qor::types::variant_t& value) override;
  qor::result_t QOR_CALL SetValue(const qor::string16_t& name, const qor::types::variant_t& value) override;

  void set(const std::u16string& name, uint32_t value) { numbers_[name] = value; }
  // A value of any other kind: GetValue hands it out through `fill` until SetValue replaces it.
  void set_other(const std::u16string& name, std::function<void(qor::types::variant_t&)> fill) {
    numbers_.erase(name);
    texts_.erase(name);
    others_[name] = std::move(fill);
  }
  // The number kept under the name, or nothing.
  const uint32_t* number(const std::u16string& name) const;

 private:
  ~PersistentData() override = default;
  friend class RefCounted<PersistentData, IPersistentData>;

  std::map<std::u16string, uint32_t> numbers_;
  std::map<std::u16string, std::u16string> texts_;
  std::map<std::u16string, std::function<void(qor::types::variant_t&)>> others_;
};

// Keeps each save's profiles; the operation it hands back counts its starts and tells the
// sink that the save completed.
class AggregatedSettingsStore final : public RefCounted<AggregatedSettingsStore, IAggregatedSettingsStore>,
                                      public RecordingDouble {
 public:
  struct Saved {
    std::string profileName;
    std::vector<uint8_t> data;
  };

  qor::result_t QOR_CALL Save(const qor::types::vector_t<AggregatedProfile>& profiles,
                              IAggregatedSettingsSaveSink* sink, IAggregatedSettingsOperation** operation) override;

  const std::vector<std::vector<Saved>>& saves() const { return saves_; }
  unsigned starts() const { return starts_; }

 private:
  class Operation;

  ~AggregatedSettingsStore() override = default;
  friend class RefCounted<AggregatedSettingsStore, IAggregatedSettingsStore>;

  std::vector<std::vector<Saved>> saves_;
  unsigned starts_ = 0;
};

// Keeps a reference to each subscribed sink until it is unsubscribed; a test raises events.
class ServiceSettingsEventsSubscription final
    : public RefCounted<ServiceSettingsEventsSubscription, app_core::facade::IServiceSettingsEventsSubscription>,
      public RecordingDouble {
 public:
  qor::result_t QOR_CALL Subscribe(app_core::facade::IServiceSettingsEvents* sink) override;
  qor::result_t QOR_CALL Unsubscribe(app_core::facade::IServiceSettingsEvents* sink) override;

  // OnServiceSettingsChanged of every sink; the first failure, else 0.
  qor::result_t raise(uint32_t serviceKey, uint32_t argument1 = 0, uint32_t argument2 = 0);
  size_t subscribers() const { return sinks_.size(); }

 private:
  ~ServiceSettingsEventsSubscription() override;
  friend class RefCounted<ServiceSettingsEventsSubscription, app_core::facade::IServiceSettingsEventsSubscription>;

  std::vector<app_core::facade::IServiceSettingsEvents*> sinks_;
};

}  // namespace qorhost
