#pragma once

// Test controls of the stand-in's fixed folders. The system's code never includes this
// header.
#include <string>
#include <string_view>

#include "win32/types.h"

namespace hostenv::win32 {

// The folder where INI files named without a full path live; empty (the start) means there
// is none, so such names are never found.
WINBASEAPI void set_windows_folder(std::u16string_view path);
// What GetDllDirectoryW answers and where LoadLibraryW looks for bare names last; empty
// clears it.
WINBASEAPI void set_dll_directory(std::u16string_view path);

}  // namespace hostenv::win32
