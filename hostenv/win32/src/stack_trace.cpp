#include <execinfo.h>

#include <algorithm>

#include "system_modules.h"

namespace hostenv::win32::detail {

// The platform's unwinder stands in for the Windows one. Its first frames are this
// function itself (and, in instrumented builds, an interceptor), which Windows does not
// count: the caller's frame is found by its return address.
__attribute__((noinline)) WORD WINAPI RtlCaptureStackBackTrace(DWORD frames_to_skip, DWORD frames_to_capture,
                                                               PVOID* frames, DWORD* hash) {
  constexpr int max_frames = 256;
  void* stack[max_frames];
  const int total = backtrace(stack, max_frames);
  const void* const caller = __builtin_return_address(0);
  int own = 0;
  while (own < total && stack[own] != caller) ++own;
  if (own == total) own = std::min(1, total);

  const DWORD available = DWORD(total - own);
  const DWORD first = DWORD(own) + std::min(frames_to_skip, available);
  const DWORD count = std::min<DWORD>({frames_to_capture, DWORD(total) - first, 0xFFFF});
  DWORD sum = 0;
  for (DWORD i = 0; i < count; ++i) {
    frames[i] = stack[first + i];
    sum += DWORD(reinterpret_cast<uintptr_t>(frames[i]));
  }
  if (hash != nullptr) *hash = sum;
  return WORD(count);
}

}  // namespace hostenv::win32::detail
