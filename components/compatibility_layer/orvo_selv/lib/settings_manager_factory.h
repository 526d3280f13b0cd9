#pragma once

#include "components/compatibility_layer/settings_manager_factory.h"
#include "qor/class_factory.h"
#include "qor/interfaces/service_locator.h"
#include "qor/object.h"
#include "qor/objptr.h"

namespace dremo_settings_compatibility {

// The object of class 0xc4039a24, kept by the facade for its whole life. Every manager it
// makes works over the locator it was created with.
class SettingsManagerFactory : public ISettingsManagerFactory {
 public:
  using interfaces = qor::interface_map<ISettingsManagerFactory>;

  explicit SettingsManagerFactory(qor::IServiceLocator* locator) noexcept : locator_(locator) {}
  // Made by the class factory of its class id.
  explicit SettingsManagerFactory(qor::ObjectCreationArgs& args) noexcept : locator_(args.locator) {}

  // A manager of any type over the module's converters; a failed construction passes on.
  std::unique_ptr<SettingsManager> QOR_CALL CreateSettingsManager(SettingsType type) override;

 private:
  qor::objptr_t<qor::IServiceLocator> locator_;
};

}  // namespace dremo_settings_compatibility
