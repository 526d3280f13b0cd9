/*
 * Creates each settings manager over the factory's locator and the module's converter routes,
 * passing the requested type through unchanged.
 */
#include "settings_manager_factory.h"

#include "components/compatibility_layer/settings_manager.h"
#include "settings_dispatch.h"

namespace dremo_settings_compatibility {

std::unique_ptr<SettingsManager> SettingsManagerFactory::CreateSettingsManager(SettingsType type) {
  return std::make_unique<SettingsManager>(locator_.get(), type, ConverterRoutes());
}

}  // namespace dremo_settings_compatibility
