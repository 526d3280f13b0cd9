#include <unistd.h>
#include <windows.h>

#include <atomic>

#include "hostenv/win32_process_controls.h"

namespace {

// 0 while the Linux process id is answered.
std::atomic<DWORD> process_id_override{0};

}  // namespace

extern "C" {

DWORD WINAPI GetCurrentProcessId() {
  const DWORD id = process_id_override.load();
  return id != 0 ? id : static_cast<DWORD>(getpid());
}

}  // extern "C"

namespace hostenv::win32 {

void set_current_process_id(DWORD id) { process_id_override = id; }

}  // namespace hostenv::win32
