#pragma once

#include <new>

#include "qor/exception/exception.h"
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

namespace tq {
// What a failed answer of the product's classes or of the root means to a caller that
// throws: std::bad_alloc for lack of memory, qor::ResultCodeException with the code otherwise.
inline void ThrowIfFailed(qor::result_t result) {
  if (result == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(result)) throw qor::ResultCodeException(result);
}
}  // namespace tq
