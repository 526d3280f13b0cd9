#pragma once

// Modules (kernel32) over the dynamic loader. A module handle is the module's load address,
// as on Windows. "kernel32.dll" and "ntdll.dll" name this stand-in itself, so the entry
// points it implements can be bound by name; a file name ending in ".dll" names the built
// module of the same stem (".so").
#include "win32/types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using INT_PTR = intptr_t;
using FARPROC = INT_PTR(WINAPI*)();

#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_BAD_EXE_FORMAT 193u

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

extern "C" {
// A name without a folder is looked for among the loaded modules, then in the program's
// folder, then in the DLL directory; never in the working directory.
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE module);
// Only the module's own exports, by name.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
// Null names the program. Takes no reference.
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// A name that does not fit is cut to size - 1 units and terminated; the answer is then
// size, with ERROR_INSUFFICIENT_BUFFER.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// 0 with an empty text, and the last error untouched, while no DLL directory is set.
WINBASEAPI DWORD WINAPI GetDllDirectoryW(DWORD size, LPWSTR buffer);
}
