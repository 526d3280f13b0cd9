/*
 * Settings-change notifications for host services: a sink that the host calls, either with a
 * service key and two further values or with the key alone, and a subscription interface through
 * which a sink is added and removed.
 */
#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

namespace app_core::facade {

// Told when the settings of a host service change.
struct IServiceSettingsEvents : qor::IObject {
  static constexpr uint32_t iid = 0x838a16d3u;

  virtual qor::result_t QOR_CALL OnServiceSettingsChanged(uint32_t serviceKey, uint32_t argument1,
                                                          uint32_t argument2) = 0;
  virtual qor::result_t QOR_CALL OnServiceSettingsEvent(uint32_t serviceKey) = 0;
};

struct IServiceSettingsEventsSubscription : qor::IObject {
  static constexpr uint32_t iid = 0x7869f3fdu;

  virtual qor::result_t QOR_CALL Subscribe(IServiceSettingsEvents* sink) = 0;
  virtual qor::result_t QOR_CALL Unsubscribe(IServiceSettingsEvents* sink) = 0;
};

}  // namespace app_core::facade
