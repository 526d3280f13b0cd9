#pragma once

#include "components/compatibility_layer/settings_customizer.h"
#include "qor/locator_tracer_pair.h"
#include "qor/object.h"
#include "qor/objptr.h"
#include "settings_compatibility_facade_unimplemented.h"

namespace dremo_settings_compatibility {

// The facade wrapped for an edition whose host offers a settings customizer. Its operations
// arrive with the facade and service objects; until then each answers 0x80000043 ("Not
// implemented").
class SettingsCompatibilityFacadeXelCustomize : public UnimplementedSettingsCompatibilityFacade {
 public:
  using interfaces = qor::interface_map<ISettingsCompatibilityFacade>;

  // Takes the tracer from the locator (qor::GetInterfaceException without one) and takes
  // over both references, which a failed construction releases.
  SettingsCompatibilityFacadeXelCustomize(qor::IServiceLocator* locator,
                                          qor::objptr_t<ISettingsCompatibilityFacade> facade,
                                          qor::objptr_t<ISettingsCustomizer> customizer);

 private:
  // Destruction releases the customizer, the facade, the tracer and the locator.
  LocatorTracerPair pair_;
  qor::objptr_t<ISettingsCompatibilityFacade> facade_;
  qor::objptr_t<ISettingsCustomizer> customizer_;
};

}  // namespace dremo_settings_compatibility
