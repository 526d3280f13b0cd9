#pragma once

// The product's version as trace and log file names carry it: four numbers and a hotfix
// letter.
#include <cstdint>

#include "qor/types/string.h"

namespace hallmark {

struct ProductVersion {
  // The fourth number is 0xFFFFFFFF when the version does not give it.
  uint32_t numbers[4] = {0, 0, 0, 0xFFFFFFFF};
  // 0 for none.
  char16_t hotfix = 0;
};

// The version text of a module file's version resource: its ProductVersion text, else its
// file version as four numbers; "0.0.0.0" when the file has no version resource, empty when
// the resource gives neither. Throws std::bad_cast when the text has no narrow form.
qor::string8_t ReadVersionResource(const qor::string16_t& file);

// This library's own version from its version resource, built once per process: the
// resource's ProductVersion text, else its file version as four numbers; "0.0.0.0" when the
// library has no version resource, empty when the resource gives neither. Whatever follows a
// "-" is cut off. Throws std::bad_cast when the text has no narrow form.
const qor::string8_t& GetModuleVersionText();

// The product's environment value ProductVersion, else the module version text.
qor::string16_t GetProductVersionText();

// The hotfix letters: for the product type "brel" the environment value ProductHotfix, else
// the value of that name in the product's data key.
qor::string16_t GetHotfixText();

// The numbers of the product version text, as many as it gives; the hotfix (the largest unit
// of the hotfix text) only when it gives all four.
ProductVersion ParseProductVersion();

// "a.b.c", then "." and the fourth number when there is one.
qor::string16_t FormatVersion(const ProductVersion& version);

}  // namespace hallmark
