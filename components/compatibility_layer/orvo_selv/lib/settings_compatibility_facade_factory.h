#pragma once

#include "qor/class_factory.h"

namespace dremo_settings_compatibility {

// The creation function of the facade's class: the settings-manager factory, the facade over
// it and, when the host offers a settings customizer, the decorator around the facade. A
// failure is traced under "[dremo_settings_compatibility::SettingsCompatibilityFacadeFactory] "
// and answered as its result code.
qor::CreationResult SettingsCompatibilityFacadeFactory(qor::IServiceLocator* locator);

}  // namespace dremo_settings_compatibility
