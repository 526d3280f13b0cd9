#pragma once

// Loading and freeing modules (kernel32) over the dynamic loader, beside the module table of
// win32/module.h. A loaded module's handle is its load address, as on Windows; a file name
// ending in ".dll" names the built module of the same stem (".so").
#include "win32/module.h"
#include "win32/types.h"

#define ERROR_BAD_EXE_FORMAT 193u

extern "C" {
// A name without a folder is looked for among the modules of the table and the loaded
// modules, then in the program's folder, then in the DLL directory; never in the working
// directory.
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
// The modules of the table stay loaded.
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE module);
// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT (or with PIN) a loaded module gains a
// reference, which FreeLibrary drops.
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// A name that does not fit is cut to size - 1 units and terminated; the answer is then
// size, with ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// 0 with an empty text, and the last error untouched, while no DLL directory is set.
WINBASEAPI DWORD WINAPI GetDllDirectoryW(DWORD size, LPWSTR buffer);
}
