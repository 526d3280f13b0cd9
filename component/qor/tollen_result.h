#pragma once

#include <cstdint>

#include "qor/result.h"

namespace tq_qor {

// An error code of the older framework, as its callbacks return it.
using tollen_error_t = int32_t;

// The older framework's error for a result code; codes it has no own error for pass unchanged.
tollen_error_t QorResultToTollenError(qor::result_t result) noexcept;

}  // namespace tq_qor
