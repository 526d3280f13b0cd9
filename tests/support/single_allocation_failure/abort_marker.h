#pragma once

// A run that fails one allocation may end in an abort only where nothing can answer the
// failure: in a static initialiser, of the program before main or of a library while dlopen
// loads it, or where the C library registers a thread_local object's destructor. To tell those
// apart from the forbidden ones, the phase of the process is noted at the failed allocation,
// and as the process aborts, one line on stderr names it and the phase of the abort:
//
//   single allocation failure: allocation N failed in PHASE; abort in PHASE
//
// PHASE is static-initialisation, dlopen, thread-local-destructor, main or exit (see Phase).
// The abort's phase is that of the aborting thread; a failure in the registration of a
// thread_local destructor ends its thread's process at once, so an abort on that thread is in
// it. Only a process whose failed allocation the environment chose writes the line, and only
// once that allocation has failed; any other abort stays as it was.
#include <cstdint>

namespace single_allocation_failure {

// Notes the phase of the failed allocation, `number` of the process. `caller` is the return
// address into the allocation function's caller, or null.
void NoteFailedAllocation(uint64_t number, const void* caller) noexcept;

// Makes SIGABRT write the line before the process ends as it would have.
void MarkAborts() noexcept;

}  // namespace single_allocation_failure
