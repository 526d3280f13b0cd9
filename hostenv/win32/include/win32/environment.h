#pragma once

// Environment expansion (kernel32) over the process environment.
#include "win32/types.h"

extern "C" {
// Replaces each "%NAME%" whose variable is set (names compare without regard to case);
// others stay as they are. Answers the units needed with the terminator (written only when
// they fit), 0 on failure.
WINBASEAPI DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
}
