#pragma once

#include "win32/types.h"

// Module handles and entry points: the modules the process knows by name (ntdll.dll,
// kernel32.dll and the ones registered later), and the loaded images found by address.

using HMODULE = HANDLE;
// Windows declares an integer result; a void one lets callers cast to the entry point's real
// type without tripping -Wcast-function-type, which exempts exactly this signature.
using FARPROC = void(WINAPI*)();

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126u
#endif
#ifndef ERROR_PROC_NOT_FOUND
#define ERROR_PROC_NOT_FOUND 127u
#endif

extern "C" {
// A null name answers the program's own image.
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR name);
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR name);
WINBASEAPI BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
}
