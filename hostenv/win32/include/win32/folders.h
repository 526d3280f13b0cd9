#pragma once

// Folders and file attributes (kernel32). Paths are Windows-shaped over the host's file
// system: both '\' and '/' separate, and a file name ending in ".dll" names the built module
// of the same stem (".so") in the same folder.
#include "win32/types.h"

#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_GEN_FAILURE 31u
#define ERROR_FILENAME_EXCED_RANGE 206u

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

extern "C" {
// Buffer queries: the units written without the terminator when the text fits, otherwise
// the units needed with the terminator; 0 on failure.
WINBASEAPI DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
// TMPDIR or /tmp, ending in a separator.
WINBASEAPI DWORD WINAPI GetTempPathW(DWORD size, LPWSTR buffer);
// There are no short names here: the long name of an existing path is the path itself.
WINBASEAPI DWORD WINAPI GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size);
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND when the last part is missing, or
// ERROR_PATH_NOT_FOUND when a folder on the way is.
WINBASEAPI DWORD WINAPI GetFileAttributesW(LPCWSTR path);
}
