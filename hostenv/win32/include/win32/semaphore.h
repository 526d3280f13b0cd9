#pragma once

#include "win32/security_attributes.h"
#include "win32/types.h"

extern "C" {
// Named semaphores are not supported: a non-null name fails with ERROR_NOT_SUPPORTED.
WINBASEAPI HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                                          LPCWSTR name);
WINBASEAPI BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG release_count, LPLONG previous_count);
}
