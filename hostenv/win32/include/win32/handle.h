#pragma once

#include "win32/types.h"

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

extern "C" {
// Closes a handle of any kernel object (event, semaphore, thread). The object lives on
// while a wait or a running thread still uses it.
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE object);
}
