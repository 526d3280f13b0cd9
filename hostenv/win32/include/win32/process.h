#pragma once

#include "win32/types.h"

extern "C" {
// The process id of the Linux process unless a test has set another.
WINBASEAPI DWORD WINAPI GetCurrentProcessId();
}
