// main is wrapped and dlopen interposed to follow the phase of the process; nothing else of
// either changes.
#include "process_phase.h"

#include <dlfcn.h>

#include <atomic>

extern "C" {
// main itself, as --wrap=main names it.
int __real_main(int argc, char** argv, char** envp);
// The sanitizer's dlopen, where the build has one.
void* __interceptor_dlopen(const char* file, int mode) __attribute__((weak));
}

namespace single_allocation_failure {
namespace {

std::atomic<Phase> process_phase{Phase::static_initialisation};
// How deep the thread is in dlopen: a library's static initialiser may load another. Of the
// initial-exec model, so that reading it never allocates, in a signal handler neither.
constinit thread_local int loading_depth __attribute__((tls_model("initial-exec"))) = 0;

using Dlopen = void* (*)(const char*, int);

Dlopen NextDlopen() noexcept {
  static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
  return next;
}

}  // namespace

Phase CurrentPhase() noexcept { return loading_depth > 0 ? Phase::dlopen : process_phase.load(); }

}  // namespace single_allocation_failure

using single_allocation_failure::Phase;
using single_allocation_failure::loading_depth;
using single_allocation_failure::process_phase;

#pragma GCC visibility push(default)

extern "C" {

int __wrap_main(int argc, char** argv, char** envp) {
  process_phase.store(Phase::main);
  const int status = __real_main(argc, argv, envp);
  process_phase.store(Phase::exit);
  return status;
}

// An exception that a library's static initialiser lets out ends the process inside the C
// library's dlopen already, so noexcept changes nothing there.
void* dlopen(const char* file, int mode) noexcept {
  ++loading_depth;
  void* const handle = __interceptor_dlopen ? __interceptor_dlopen(file, mode)
                                            : single_allocation_failure::NextDlopen()(file, mode);
  --loading_depth;
  return handle;
}

}  // extern "C"

#pragma GCC visibility pop
