#include "settings_compatibility_facade_xel_customize.h"

#include <utility>

namespace dremo_settings_compatibility {

SettingsCompatibilityFacadeXelCustomize::SettingsCompatibilityFacadeXelCustomize(
    qor::IServiceLocator* locator, qor::objptr_t<ISettingsCompatibilityFacade> facade,
    qor::objptr_t<ISettingsCustomizer> customizer)
    : pair_(locator), facade_(std::move(facade)), customizer_(std::move(customizer)) {}

}  // namespace dremo_settings_compatibility
