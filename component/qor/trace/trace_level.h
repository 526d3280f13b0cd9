#pragma once

#include <cstdint>

#include "qor/interfaces/tracer.h"

namespace qor {

// Whether a record of `level` would be written: the tracer's probe (a null record of size 0)
// answers 0x80000079 for an enabled level. Any other answer, a failure included, and a null
// tracer mean no. Asked before building trace texts that cost something.
bool IsTraceLevelEnabled(ITracer* tracer, int32_t level) noexcept;

}  // namespace qor
