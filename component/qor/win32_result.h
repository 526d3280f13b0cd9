#pragma once

#include <cstdint>

#include "qor/result.h"

namespace qor {

// Translates a Win32 error number, or a result that already wraps one, into a result code.
result_t Win32ErrorToResult(uint32_t error) noexcept;
// Win32ErrorToResult of the calling thread's last error.
result_t LastErrorToResult() noexcept;

}  // namespace qor
