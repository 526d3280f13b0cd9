/*
 * Assembles the settings compatibility facade from its parts. Each object is handed to the next
 * wrapper by attach and move, so the outermost facade returned owns everything beneath it. The
 * wrapper factory catches exceptions and turns them into a creation result.
 */
#include "settings_compatibility_facade_factory.h"

#include <exception>
#include <utility>

#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"
#include "settings_compatibility_facade_impl.h"
#include "settings_compatibility_facade_xel_customize.h"
#include "settings_manager_factory.h"

namespace dremo_settings_compatibility {

qor::objptr_t<ISettingsCompatibilityFacade> CreateSettingsCompatibilityFacade(qor::IServiceLocator* locator) {
  auto factory = qor::objptr_t<ISettingsManagerFactory>::attach(qor::Object<SettingsManagerFactory>::Create(locator));
  auto facade = qor::objptr_t<ISettingsCompatibilityFacade>::attach(
      qor::Object<SettingsCompatibilityFacadeImpl>::Create(locator, std::move(factory)));

  // Only whether a customizer came back counts, not the answer.
  qor::objptr_t<ISettingsCustomizer> customizer;
  static_cast<void>(qor::TryGetInterface(locator, customizer));
  if (!customizer) return facade;

  return qor::objptr_t<ISettingsCompatibilityFacade>::attach(
      qor::Object<SettingsCompatibilityFacadeXelCustomize>::Create(locator, std::move(facade), std::move(customizer)));
}

qor::CreationResult SettingsCompatibilityFacadeFactory(qor::IServiceLocator* locator) {
  try {
    // detach hands the created reference over to the creation result.
    return {CreateSettingsCompatibilityFacade(locator).detach(), qor::results::ok};
  } catch (const std::exception&) {
    return {nullptr,
            qor::HandleCurrentException(locator, "[dremo_settings_compatibility::SettingsCompatibilityFacadeFactory] ")};
  }
}

}  // namespace dremo_settings_compatibility
