#pragma once

// A program that links the single_allocation_failure objects has every allocation of its
// process counted, by malloc and its family or by operator new, whichever module asks; one of
// them can be made to fail, as when memory runs out at that one point. The environment
// variable QORHOST_TEST_FAILED_ALLOCATION=N fails the Nth allocation of the process,
// QORHOST_TEST_FAILED_ALLOCATION=N+ fails it and every one after it, as when memory stays
// exhausted, and QORHOST_TEST_FAILED_ALLOCATION=count makes the process write "allocations: N"
// to stderr as it exits, so that a sweep knows how many points a run has. A process whose
// failed allocation the environment chose writes one more line as it aborts, if it does,
// naming the phase of its first failure and of the abort (abort_marker.h).
#include <cstdint>

namespace test_support {

// Visible to the libraries that the program loads, so that a static initialiser of one can
// fail its own allocation.
#pragma GCC visibility push(default)

// Fails the nth allocation from now on, 1 the next one; 0 fails none.
void FailAllocation(uint64_t n);
// Fails the nth allocation from now on and every one after it, until FailAllocation(0).
void FailAllocationsFrom(uint64_t n);
// Whether the allocation chosen last has been reached, and failed.
bool AllocationFailed();

#pragma GCC visibility pop

}  // namespace test_support
