#pragma once

// Test controls of the Win32 stand-in. The system's code never includes this header.
#include <cstdint>
#include <functional>

#include "win32/types.h"

namespace hostenv::win32 {

// Process heap: blocks allocated and not yet freed.
WINBASEAPI int64_t heap_live_blocks();
// Makes the nth HeapAlloc/HeapReAlloc from now fail (1 = the next one); 0 disarms.
WINBASEAPI void heap_fail_nth_allocation(uint64_t n);
// Makes every allocation from the nth one on fail, until disarmed with 0.
WINBASEAPI void heap_fail_from_allocation(uint64_t n);
// HeapAlloc/HeapReAlloc calls so far, failed ones included: the count that the two controls
// above count down.
WINBASEAPI uint64_t heap_allocations();
// Starts measuring the bytes of live blocks on every thread, from 0 now; a block counts what
// it holds, and one that HeapReAlloc resizes counts its old and new bytes together for that
// moment, as when it moves. While measuring, each heap call takes a lock.
WINBASEAPI void heap_start_measuring_bytes();
// Stops measuring: the most that the bytes of live blocks rose above their count at the start.
WINBASEAPI int64_t heap_stop_measuring_bytes();
// Calls `watcher` with what each block holds (its whole usable size) just before HeapFree frees
// it or HeapReAlloc moves it, on every thread, until an empty function stops watching. The
// watcher must not use the process heap. While watching, each heap call takes a lock.
WINBASEAPI void heap_watch_freed_blocks(std::function<void(const void* block, uint64_t bytes)> watcher);

}  // namespace hostenv::win32
