#pragma once

// Constant tables filled when the module is loaded, read-only afterwards.
#include <cstdint>
#include <map>
#include <set>

#include "qor/types/string.h"

namespace dremo_settings_compatibility {

// Description (section) names to the name of the product's settings type that their text
// refers to; a name without an entry has no settings type.
extern const std::map<qor::string16_t, qor::string16_t> SectionToSettingsType;

// The settings ids whose applied settings carry a settings level.
extern const std::set<uint32_t> SettingsIdsWithLevel;

}  // namespace dremo_settings_compatibility
