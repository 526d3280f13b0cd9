#pragma once

// Entry points that the system modules serve only by name (through GetProcAddress), never
// as linked functions.
#include <windows.h>

namespace hostenv::win32::detail {

WORD WINAPI RtlCaptureStackBackTrace(DWORD frames_to_skip, DWORD frames_to_capture, PVOID* frames, DWORD* hash);
NTSTATUS WINAPI NtQueryInformationThread(HANDLE thread, ULONG information_class, PVOID information, ULONG length,
                                         ULONG* return_length);
NTSTATUS WINAPI NtSetInformationThread(HANDLE thread, ULONG information_class, PVOID information, ULONG length);
ULONG WINAPI RtlNtStatusToDosError(NTSTATUS status);

}  // namespace hostenv::win32::detail
