#pragma once

#include "win32/types.h"

// The layout of the Windows record. The lock lives in its fields, with nothing allocated:
// LockCount is the lock word, OwningThread the owner's thread id, RecursionCount its entries.
struct CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
WINBASEAPI void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
// Re-entrant for the owning thread, as on Windows.
WINBASEAPI void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
}
