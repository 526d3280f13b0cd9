#pragma once

// INI files (kernel32), read from real files on every call.
#include "win32/types.h"

extern "C" {
// Reads one key of one section; the section and the key are both required. A file name
// without a full path names a file in the stand-in's Windows folder, never in the working
// directory. Files are UTF-16LE with a byte-order mark, or UTF-8.
WINBASEAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText,
                                                 LPWSTR returned, DWORD size, LPCWSTR fileName);
}
