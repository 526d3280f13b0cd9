#pragma once

// Entry points that the system modules serve only by name (through GetProcAddress), never
// as linked functions.
#include <windows.h>

namespace hostenv::win32::detail {

WORD WINAPI RtlCaptureStackBackTrace(DWORD frames_to_skip, DWORD frames_to_capture, PVOID* frames, DWORD* hash);

}  // namespace hostenv::win32::detail
