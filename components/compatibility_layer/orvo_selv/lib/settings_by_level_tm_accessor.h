#pragma once

// The settings access whose profile reads yield the product's preset of one level instead of
// the profiles' current settings; it never writes anything back.
#include <cstdint>

#include "legacy_settings_facade.h"

namespace compatibility_layer {

class SettingsByLevelAccessor : public dremo_settings_compatibility::LegacySettingsFacade {
 public:
  // `level` is a settings level (0, 1, 2 the presets, 4 the product's level -2, any other
  // the product's level 1); with `switchOn` each profile is switched on before its preset
  // is read.
  SettingsByLevelAccessor(uint32_t level, qor::IServiceLocator* locator,
                          dremo_settings_compatibility::SettingsType settingsType,
                          const dremo_settings_compatibility::DependentProfiles& dependentProfiles,
                          TollenTaskManager* taskManager, bool switchOn);

  // The cached profile refilled with the preset on every call; a failed read of the preset
  // throws qor::CheckResultFailedException with the task manager's converted result.
  cTmProfileInfo& operator[](const qor::string8_t& profileName) override;
  // Both refuse with 0x80000042: presets are never written.
  void SaveChanges() override;
  bool EnsureTaskExists(const dremo_settings_compatibility::Task::Header& header) override;

 private:
  uint32_t level_;
  bool switchOn_;
};

}  // namespace compatibility_layer
