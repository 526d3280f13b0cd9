#pragma once

// Whether an operation may serve a settings id: only ids among the supported settings of
// their type, as the facade lists them.
#include <cstdint>

#include "components/compatibility_layer/settings_compatibility_facade.h"

namespace compatibility_layer {

// Asks the facade for the supported settings of the type (through a customizing decorator,
// what its filter leaves). A failed listing throws qor::CheckResultFailedException with its
// code, an id not listed qor::ResultCodeException 0xA07F0002.
void ThrowIfSettingsNotSupported(uint32_t settingsId, dremo_settings_compatibility::SettingsType type,
                                 dremo_settings_compatibility::ISettingsCompatibilityFacade& facade);

}  // namespace compatibility_layer
