#pragma once

// Hands out a settings manager per settings type; the caller owns it.
#include <memory>

#include "components/compatibility_layer/settings_type.h"
#include "qor/interfaces/object.h"

namespace dremo_settings_compatibility {

class SettingsManager;

struct ISettingsManagerFactory : qor::IObject {
  static constexpr uint32_t iid = 0x624df1b6u;

  // A new manager of the type over the factory's locator; the manager's construction
  // failures pass on.
  virtual std::unique_ptr<SettingsManager> QOR_CALL CreateSettingsManager(SettingsType type) = 0;
};

}  // namespace dremo_settings_compatibility
