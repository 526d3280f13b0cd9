#pragma once

#include "components/compatibility_layer/settings_manager_factory.h"
#include "qor/interfaces/localized_text_provider.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "settings_compatibility_facade_unimplemented.h"

namespace dremo_settings_compatibility {

// The older framework's task manager through the host's provider, which is released again.
// A failed look-up or call throws qor::CheckResultFailedException with its code (a look-up
// that succeeds without a provider with 0x80000001), a missing task manager
// qor::CheckFailedException.
TollenTaskManager* GetTaskManager(qor::IServiceLocator* locator);

// Gives the facade's texts their localized form; keeps the host's text provider.
struct DisplayNameProvider {
  qor::objptr_t<ILocalizedTextProvider> textProvider;
};

// The facade object of class 0xb2559cea. Its operations arrive with the facade and service
// objects; until then each answers 0x80000043 ("Not implemented").
class SettingsCompatibilityFacadeImpl : public UnimplementedSettingsCompatibilityFacade {
 public:
  using interfaces = qor::interface_map<ISettingsCompatibilityFacade>;

  // Takes the tracer, the task manager and the text provider from the locator, each failure
  // throwing; takes over the factory reference.
  SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator, qor::objptr_t<ISettingsManagerFactory> factory);

 private:
  // Declared in construction order; destruction releases the factory, then the text
  // provider, then the tracer and the locator. The task manager is borrowed.
  LocatorTracerPair pair_;
  TollenTaskManager* taskManager_;
  DisplayNameProvider displayNameProvider_;
  qor::objptr_t<ISettingsManagerFactory> factory_;
};

}  // namespace dremo_settings_compatibility
