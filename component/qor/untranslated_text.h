#pragma once

#include "qor/types/string.h"

namespace qor {

// The text shown in place of a localised message that could not be looked up: "[LOC ERROR] "
// followed by the untranslated text (its key), so the gap is visible wherever it appears.
string16_t MarkUntranslatedText(const string16_t& untranslated);

}  // namespace qor
