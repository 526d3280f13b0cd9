#pragma once

// Test controls of ntdll's thread information. The system's code never includes this header.
#include "win32/ntstatus.h"

namespace hostenv::win32 {

// Makes NtQueryInformationThread and NtSetInformationThread answer `status` without reading
// or changing anything, until STATUS_SUCCESS disarms it.
WINBASEAPI void fail_thread_information(NTSTATUS status);

}  // namespace hostenv::win32
