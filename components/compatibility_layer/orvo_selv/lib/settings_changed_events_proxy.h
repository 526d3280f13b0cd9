#pragma once

#include <cstdint>

#include "components/compatibility_layer/service_settings_events.h"
#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "qor/system/sync/critical_section.h"

namespace compatibility_layer {

// What the host's settings-events subscription holds in place of the adapter: it forwards
// events to its target until the target detaches, and answers 1 afterwards. The target is
// held without a reference.
class SettingsChangedEventsProxy : public app_core::facade::IServiceSettingsEvents {
 public:
  using interfaces = qor::interface_map<app_core::facade::IServiceSettingsEvents>;

  // Takes the tracer from the locator (qor::GetInterfaceException when absent).
  SettingsChangedEventsProxy(qor::IServiceLocator* locator, app_core::facade::IServiceSettingsEvents* target);

  qor::result_t QOR_CALL OnServiceSettingsChanged(uint32_t serviceKey, uint32_t argument1,
                                                  uint32_t argument2) override;
  qor::result_t QOR_CALL OnServiceSettingsEvent(uint32_t serviceKey) override;

  // Once this returns, no event reaches the target.
  void Detach();

 private:
  qor::objptr_t<qor::ITracer> tracer_;
  qor::sync::CriticalSection lock_;
  app_core::facade::IServiceSettingsEvents* target_;
};

}  // namespace compatibility_layer
