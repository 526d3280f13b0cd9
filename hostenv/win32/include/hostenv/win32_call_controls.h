#pragma once

// Test controls of the Win32 stand-in: counting calls of its functions and making chosen
// calls fail. Covers the registry, INI, environment, file, path and module functions and
// OpenThreadToken. The system's code never includes this header.
#include <cstdint>

#include "win32/types.h"

namespace hostenv::win32 {

// Makes `times` calls of the named function fail with `error`, after `skip` calls that run
// normally. Functions that return their error (the registry's) return it; the others set it
// as the thread's last error and return their failure value.
WINBASEAPI void fail_calls(const char* function, DWORD error, uint32_t times = 1, uint32_t skip = 0);
// Calls of the named function since the last reset.
WINBASEAPI uint64_t call_count(const char* function);
// Forgets every count and every pending failure.
WINBASEAPI void reset_calls();

}  // namespace hostenv::win32
