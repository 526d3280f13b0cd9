#pragma once

// The two kinds of allocation that a test of the program's parts fails one of at a time: every
// allocation of the process, and those of the process heap.
#include <cstdint>

#include "hostenv/win32_controls.h"
#include "single_allocation_failure.h"

// The allocations of which one fails at a time.
struct Allocations {
  const char* name;
  // Fails the nth from now on, 1 the next one; 0 fails none.
  void (*Fail)(uint64_t n);
  // Whether the one chosen last has been reached, and failed.
  bool (*Failed)();
};

// Every allocation of the process: malloc and its family, operator new.
inline const Allocations process_allocations{"allocation", test_support::FailAllocation,
                                             test_support::AllocationFailed};

// The process heap's: HeapAlloc and HeapReAlloc. Outside the sanitizers the heap serves a
// thread's small blocks from those it freed before, with no allocation of the process, and so
// it does the older framework's structures and the modules' texts after the first.
inline uint64_t heap_failing_point = 0;
inline const Allocations heap_allocations{
    "process heap allocation",
    [](uint64_t n) {
      heap_failing_point = n == 0 ? 0 : hostenv::win32::heap_allocations() + n;
      hostenv::win32::heap_fail_nth_allocation(n);
    },
    [] { return heap_failing_point != 0 && hostenv::win32::heap_allocations() >= heap_failing_point; }};
