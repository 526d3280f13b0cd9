#pragma once

#include <cstdint>

namespace dremo_settings_compatibility {

// The kind of settings a request is about (0 to 6); each kind has its own converter lists.
// Values outside that range travel unchanged and fail in the operations that use them.
enum SettingsType : uint32_t {};

}  // namespace dremo_settings_compatibility
