#pragma once

// A program that links the single_allocation_failure objects has every allocation of its
// process counted, by malloc and its family or by operator new, whichever module asks; one of
// them can be made to fail, as when memory runs out at that one point. The environment
// variable QORHOST_TEST_FAILED_ALLOCATION=N fails the Nth allocation of the process, and
// QORHOST_TEST_FAILED_ALLOCATION=count makes the process write "allocations: N" to stderr as
// it exits, so that a sweep knows how many points a run has.
#include <cstdint>

namespace test_support {

// Fails the nth allocation from now on, 1 the next one; 0 fails none.
void FailAllocation(uint64_t n);
// Whether the allocation chosen last has been reached, and failed.
bool AllocationFailed();

}  // namespace test_support
