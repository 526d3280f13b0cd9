#pragma once

// The trace settings of the product's "trace" registry key, read anew on every question.
#include <cstdint>

namespace hallmark {

// All false and 0 when nothing can be read.
struct TraceSettings {
  bool fileEnable = false;
  bool rotatedEnable = false;
  uint32_t fileMaxLevel = 0;  // framework trace level
  bool debugEnable = false;
  uint32_t debugMaxLevel = 0;  // framework trace level
  uint32_t rotatedFileSizeMb = 0;
  uint32_t rotatedFileCount = 0;
  // File size x file count (32-bit product) whenever the file size is given.
  uint32_t rotatedTotalSizeLimitMb = 0;
};

// A level as the registry stores it, as a framework trace level; 0 for a value the table
// does not know.
uint32_t MapTraceLevel(uint32_t registryLevel) noexcept;

// The DWORD values of the subkey of the trace key that its value "Settings" names
// ("Default" without one), under HKEY_LOCAL_MACHINE whatever root the product record names.
// Missing keys and values read as 0. Throws when the local product information cannot be
// built or memory runs out.
TraceSettings ReadTraceSettings();

}  // namespace hallmark
