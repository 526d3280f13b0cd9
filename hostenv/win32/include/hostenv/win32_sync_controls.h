#pragma once

// Test controls of the stand-in's kernel objects and threads. The system's code never
// includes this header.
#include <cstddef>

#include "win32/types.h"

namespace hostenv::win32 {

// Handles of kernel objects (events, semaphores, threads) that are open now.
WINBASEAPI size_t open_handle_count();

// Makes the next _beginthreadex fail with this Windows error (errno EAGAIN); 0 disarms.
WINBASEAPI void fail_next_thread_start(DWORD error);

// Waits up to `milliseconds` until exactly `count` threads started through _beginthreadex
// are still running their routine; false when that did not happen in time.
WINBASEAPI bool wait_for_running_threads(size_t count, DWORD milliseconds);

// Waits up to `milliseconds` until at least `count` threads are asleep in a wait function
// (WaitForSingleObject and its kin); false when that did not happen in time. Lets a test
// know that another thread has reached its wait, without sleeping.
WINBASEAPI bool wait_for_blocked_threads(size_t count, DWORD milliseconds);

// Gives a thread a priority outside what SetThreadPriority accepts, as threads of other
// priority classes have.
WINBASEAPI void force_thread_priority(HANDLE thread, int priority);

}  // namespace hostenv::win32
