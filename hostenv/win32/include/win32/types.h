/*
 * Windows base types as fixed-width aliases, so each keeps its Windows size on Linux: DWORD, LONG
 * and BOOL are 32-bit, and WCHAR is a 16-bit char16_t.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
/* WINAPI expands to nothing, and WINBASEAPI exports each declared function with default
   visibility. */
#define WINBASEAPI __attribute__((visibility("default")))

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using UINT = uint32_t;
using INT = int32_t;
using SIZE_T = size_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using WCHAR = char16_t;
using CHAR = char;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using HANDLE = void*;
using USHORT = uint16_t;
using PUINT = UINT*;
using LPLONG = LONG*;
using ULONG_PTR = uintptr_t;

#ifndef TRUE
/* Guarded so that an earlier definition of TRUE or FALSE is kept. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
