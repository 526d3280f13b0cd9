#pragma once

#include <cstdint>

namespace qor {

// One byte holding 0 or 1.
using bool_t = bool;
// 100-nanosecond ticks since 1601-01-01 00:00 UTC.
using datetime_t = int64_t;

}  // namespace qor
