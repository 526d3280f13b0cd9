#include "settings_manager_factory.h"

#include "qor/exception/exception.h"

namespace dremo_settings_compatibility {

std::unique_ptr<SettingsManager> SettingsManagerFactory::CreateSettingsManager(SettingsType) {
  throw qor::ResultCodeException(qor::results::not_implemented);
}

}  // namespace dremo_settings_compatibility
