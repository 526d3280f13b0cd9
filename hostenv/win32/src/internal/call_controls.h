#pragma once

#include <optional>

#include "win32/types.h"

namespace hostenv::win32::detail {

// Counts one call of the named function and answers the error it must fail with, if any;
// ERROR_NOT_ENOUGH_MEMORY when there is no memory to count it.
std::optional<DWORD> enter_call(const char* function) noexcept;

}  // namespace hostenv::win32::detail
