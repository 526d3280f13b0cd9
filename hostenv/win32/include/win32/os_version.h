#pragma once

#include "win32/types.h"

#define VER_MINORVERSION 0x0000001u
#define VER_MAJORVERSION 0x0000002u
#define VER_BUILDNUMBER 0x0000004u
#define VER_SERVICEPACKMINOR 0x0000010u
#define VER_SERVICEPACKMAJOR 0x0000020u

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;

extern "C" {
// Records the condition for each version field named in type_mask, three bits per field.
WINBASEAPI ULONGLONG WINAPI VerSetConditionMask(ULONGLONG condition_mask, DWORD type_mask, BYTE condition);
// Compares the running system's version with the given one. Major, minor and service pack
// numbers compare as one hierarchy, as Windows does (10.0 SP0 is at least 6.0 SP1), under
// the condition of the most significant field tested; the build number compares alone.
// Other fields are not supported (ERROR_NOT_SUPPORTED). A mismatch answers FALSE with
// ERROR_OLD_WIN_VERSION.
WINBASEAPI BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW version, DWORD type_mask, ULONGLONG condition_mask);
}
