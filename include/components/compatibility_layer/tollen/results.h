#pragma once

#include "qor/result.h"

// Result codes that the product structure classes answer besides the framework's own.
namespace tq::results {
// A strict assignment from a structure of another type.
constexpr qor::result_t type_mismatch = qor::make_result(0x800000C0);
// An assignment between structures without a common base.
constexpr qor::result_t no_common_base = qor::make_result(0x8000005D);
// A position or count outside a string.
constexpr qor::result_t out_of_string_range = qor::make_result(0x80064001);
}  // namespace tq::results
