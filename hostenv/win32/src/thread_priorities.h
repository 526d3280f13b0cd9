#pragma once

// The I/O and memory page priorities that ntdll's thread information keeps per thread.
#include <windows.h>

#include <atomic>
#include <memory>

namespace hostenv::win32::detail {

struct ThreadPriorities {
  static constexpr ULONG normal_io_priority = 2;
  static constexpr ULONG normal_page_priority = 5;

  std::atomic<ULONG> io{normal_io_priority};
  std::atomic<ULONG> page{normal_page_priority};
};

// The priorities of the thread a handle names (the calling thread for its pseudo handle), or
// null when the handle names no thread; std::bad_alloc when the calling thread's record cannot
// be made.
std::shared_ptr<ThreadPriorities> priorities_of(HANDLE thread);

}  // namespace hostenv::win32::detail
