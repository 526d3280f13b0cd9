#pragma once

#include "qor/interfaces/service_locator.h"
#include "qor/interfaces/tracer.h"
#include "qor/objclient.h"
#include "qor/objptr.h"

namespace dremo_settings_compatibility {

// The locator and its tracer, kept first by the facade, the adapter and the settings
// manager. A locator without a tracer fails the construction.
struct LocatorTracerPair {
  explicit LocatorTracerPair(qor::IServiceLocator* locator)
      : locator(locator), tracer(qor::GetRequiredInterface<qor::ITracer>(locator)) {}

  // Declared in this order so that the tracer is released before the locator.
  qor::objptr_t<qor::IServiceLocator> locator;
  qor::objptr_t<qor::ITracer> tracer;
};

}  // namespace dremo_settings_compatibility
