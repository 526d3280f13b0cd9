#pragma once

// File-system and module helpers of hallmark. They report failures as result codes (Windows
// errors mapped through qor::Win32ErrorToResult) instead of throwing, hold no state and may
// run on any thread. Windows calls that fill a buffer run with a growing buffer.
#include <windows.h>

#include <cstdint>

#include "qor/result.h"
#include "qor/types/string.h"

namespace qor::system {

// A Windows call of the shape (capacity in units, buffer) -> units written without the
// terminator when the text fits, the room needed when it does not, 0 on failure with the
// reason in the thread's last error.
using buffer_query_t = DWORD(WINAPI*)(DWORD capacity, LPWSTR buffer);

// Runs the query with 260 units, growing to what it asks for, at most 5 attempts; replaces
// `out` with the text on success. Every failure leaves `out` as it was; a query that answers
// 0 while the last error is 0 gives 0 with `out` untouched; 0x80000044 when the query still
// asks for more room after 5 attempts.
result_t GetStringFromApi(string16_t& out, buffer_query_t query);
// The full file name of the module, of the program for none. The caller keeps the module
// loaded during the call.
result_t GetModuleFileName(string16_t& out, HMODULE module);
// The file name of the module that contains the address; null names the program. Takes no
// reference on the module.
result_t GetModuleFileNameByAddress(const void* address, string16_t& out);
// The attributes are stored in every case, INVALID_FILE_ATTRIBUTES on failure.
result_t GetFileAttributes(const char16_t* path, uint32_t& attributes);
// 0 for an existing file or folder, 1 ("False") when the file or a folder on the way is
// missing, any other failure as it came.
result_t FileExists(const char16_t* path);

bool IsPathSeparator(char16_t unit);
bool EndsWithPathSeparator(const string16_t& path);
// Joins with one backslash where base does not already end in a separator; an empty base
// gives the tail alone, an empty tail leaves base. Throws as the string does (std::bad_alloc,
// std::length_error).
string16_t& AppendPath(string16_t& base, const string16_t& tail);
// Resizes to n units, new units 0, without throwing: 0x80000041 when memory runs out,
// 0x8000004B for any other failure.
result_t ResizeString(string16_t& text, uint32_t n) noexcept;
// FreeLibrary: 0, or the mapped Windows error.
result_t FreeModule(HMODULE module) noexcept;

}  // namespace qor::system
