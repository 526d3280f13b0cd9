#pragma once

#include "win32/security_attributes.h"
#include "win32/types.h"

extern "C" {
// Named events are not supported: a non-null name fails with ERROR_NOT_SUPPORTED.
WINBASEAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                                      LPCWSTR name);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE event);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE event);
}
