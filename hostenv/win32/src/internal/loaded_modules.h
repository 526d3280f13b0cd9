#pragma once

#include <windows.h>

namespace hostenv::win32::detail {

// The export of that name of a module loaded from a file (not one of the module table's),
// or null with the last error set.
FARPROC loaded_module_export(HMODULE module, LPCSTR name);

}  // namespace hostenv::win32::detail
