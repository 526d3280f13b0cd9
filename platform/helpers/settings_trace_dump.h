#pragma once

#include "qor/any_struct.h"
#include "qor/interfaces/service_locator.h"
#include "qor/types/string.h"

namespace dremo_settings_compatibility {

// What a trace shows in place of settings too large to dump.
inline constexpr char large_container_text[] = "<settings have a large container, serialize to json skipped>";

// Whether the settings are the application-control settings (alone or inside the task
// envelope) with a list or container of more than 500 elements or, alone and while level
// 800 is not traced, with rule blobs of more than 0x300000 bytes together. Failures of the
// schema walk and a missing tracer leave by exception.
bool HasLargeContainer(qor::IServiceLocator* locator, const qor::any_struct_t& settings);

// The settings as JSON for a trace, their secrets masked, or the large-container text.
qor::string8_t SettingsToJsonForTrace(qor::IServiceLocator* locator, const qor::any_struct_t& settings);

}  // namespace dremo_settings_compatibility
