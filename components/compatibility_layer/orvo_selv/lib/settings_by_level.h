#pragma once

// Settings levels of the three scan settings whose product profiles have level presets: the
// level that settings correspond to, and the settings that a level's preset yields.
#include <cstdint>

#include "components/compatibility_layer/settings_type.h"
#include "qor/any_struct.h"
#include "qor/interfaces/service_locator.h"

namespace compatibility_layer {

// 0, 1, 2: the preset that the settings match; 3: none; 4: the product's level -2. With a
// policy active the level comes from the policy of the first dependent profile when the
// policy makes it mandatory. Failures of the policy branch and of a preset's read throw.
uint32_t GetLevelBySettings(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                            dremo_settings_compatibility::SettingsType type);

// Whether the host reports an active policy; a host that cannot tell (traced) means no.
// std::bad_alloc when memory runs out.
bool IsPolicyActive(qor::IServiceLocator* locator);

// A new structure of the id holding the preset of the level (5, 6, 7: presets 0, 1, 2 read
// without switching the profiles on), read under type 5. Nothing is saved.
void GetSettingsByLevel(qor::any_struct_t& out, qor::IServiceLocator* locator, uint32_t settingsId, uint32_t level);

// The settings applied onto the level's preset and read back. Nothing is saved.
void AdjustSettingsToLevel(qor::any_struct_t& out, qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                           uint32_t level, dremo_settings_compatibility::SettingsType type);

}  // namespace compatibility_layer
