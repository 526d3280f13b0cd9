#pragma once

// Test controls of the stand-in's process identity. The system's code never includes this
// header.
#include "win32/types.h"

namespace hostenv::win32 {

// Makes GetCurrentProcessId answer this id; 0 restores the Linux process id.
WINBASEAPI void set_current_process_id(DWORD id);

}  // namespace hostenv::win32
