#pragma once

// Constant tables. Nothing of them is built while the module loads, where memory that runs
// out would have no caller to answer.
#include <cstdint>
#include <map>

#include "qor/types/string.h"

namespace dremo_settings_compatibility {

// Description (section) names to the name of the product's settings type that their text
// refers to; a name without an entry has no settings type. Built at the first call, which
// throws std::bad_alloc when memory runs out (and the next call builds it again).
const std::map<qor::string16_t, qor::string16_t>& SectionToSettingsType();

// The settings ids whose applied settings carry a settings level, in ascending order.
inline constexpr uint32_t SettingsIdsWithLevel[] = {
    0x05260a14,  // ContextScan::Settings
    0x09cd4838,  // ObjectsScan::Settings
    0xa33d34e0,  // FileAv::Settings
};

}  // namespace dremo_settings_compatibility
