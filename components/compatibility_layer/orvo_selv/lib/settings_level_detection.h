#pragma once

// How a settings level is derived: from an active policy of the first dependent profile, or
// by comparing the settings with each level's preset.
#include <cstdint>
#include <functional>

#include "components/compatibility_layer/settings_type.h"
#include "qor/any_struct.h"
#include "qor/interfaces/service_locator.h"

namespace compatibility_layer {

// The settings adjusted to the preset of a level (0, 1 or 2).
using LevelAdjuster = std::function<qor::any_struct_t(uint32_t level)>;

// The settings level of a product level held by a policy: 0 -> 0, 1 -> 3, 2 -> 1, 3 -> 2,
// -2 -> 4, anything else -> 3.
uint32_t ToSettingsLevel(int32_t productLevel) noexcept;

bool IsPolicyActive(qor::IServiceLocator* locator);

// The first level whose adjusted copy the settings match, else 3. A comparison that the
// same thread reaches again while it compares answers 3 at once; other threads compare
// unhindered. A failed adjustment leaves by exception.
uint32_t FindLevelByComparison(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                               const LevelAdjuster& adjust);

// With a policy active, the level of the policy of the settings' first dependent profile
// when the policy makes it mandatory; otherwise, and when the policy does not tell, the
// comparison. Failures of the policy branch leave by exception.
uint32_t GetLevelBySettings(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                            dremo_settings_compatibility::SettingsType type, const LevelAdjuster& adjust);

}  // namespace compatibility_layer
