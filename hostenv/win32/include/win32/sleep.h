/*
 * Declares Sleep, which suspends the calling thread for the given milliseconds.
 */
#pragma once

#include "win32/types.h"

extern "C" {
WINBASEAPI void WINAPI Sleep(DWORD milliseconds);
}
