#pragma once

#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "qor/class_factory.h"
#include "qor/objptr.h"

namespace dremo_settings_compatibility {

// The facade's creation steps: the settings-manager factory, the facade over it and, when the
// host offers a settings customizer, the decorator around the facade. Failures leave by
// exception.
qor::objptr_t<ISettingsCompatibilityFacade> CreateSettingsCompatibilityFacade(qor::IServiceLocator* locator);

// The creation function of the facade's class: the same steps, whose failure is traced under "[dremo_settings_compatibility::SettingsCompatibilityFacadeFactory] "
// and answered as its result code.
qor::CreationResult SettingsCompatibilityFacadeFactory(qor::IServiceLocator* locator);

}  // namespace dremo_settings_compatibility
