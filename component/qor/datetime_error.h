#pragma once

#include <string_view>

#include "qor/result.h"

namespace qor::datetime {

// Throws TimeSystemError with the message prefix + detail (ASCII), the result and the
// position of the framework's date-time header at the given line.
[[noreturn]] void ThrowTimeSystemError(result_t result, std::string_view prefix, std::string_view detail, int line);

}  // namespace qor::datetime
