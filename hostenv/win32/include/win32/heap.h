/*
 * Process heap entry points (kernel32): allocate, resize and free blocks, with HEAP_ZERO_MEMORY
 * asking for zero-filled memory.
 */
#pragma once

#include "win32/types.h"

#define HEAP_ZERO_MEMORY 0x00000008u

extern "C" {
WINBASEAPI HANDLE WINAPI GetProcessHeap();
WINBASEAPI LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
WINBASEAPI LPVOID WINAPI HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
WINBASEAPI BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
}
