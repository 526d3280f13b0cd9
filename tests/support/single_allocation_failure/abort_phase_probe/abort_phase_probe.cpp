// Fails one allocation of its process in a chosen phase and ends as that failure makes it end,
// for the test of how the single-allocation sweep tells allowed aborts from forbidden ones.
// Started as the sweep starts the host program, with its library's folder and a case:
//   none                             nothing fails; exit 0, nothing written
//   static-initialisation            a static initialiser lets the failure out (std::terminate)
//   dlopen                           so does one of the library that dlopen loads
//   thread-local-destructor          the C library gets no memory to register the destructor of
//                                    a thread_local object, and ends the process
//   main                             main lets the failure out
//   static-initialisation-then-main  a static initialiser gets over the failure; main aborts
//   dlopen-then-main                 the library's static initialiser gets over it; main aborts
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "single_allocation_failure.h"

namespace {

constexpr char library_name[] = "/libabort_phase_probe_library.so";

// A destructor to register, and nothing to allocate before that: user-provided, so that it is
// not trivial.
struct WithDestructor {
  ~WithDestructor() {}
};
thread_local WithDestructor with_destructor;
std::atomic<const void*> touched{nullptr};

void FailTheNextAllocation(bool getOverIt) noexcept {
  test_support::FailAllocation(1);
  if (!getOverIt) {
    ::operator delete(::operator new(1));
    return;
  }
  try {
    ::operator delete(::operator new(1));
  } catch (const std::bad_alloc&) {
  }
}

// The C library passes the program's arguments to the initialisers of its init array too.
__attribute__((constructor)) void FailWhileStarting(int argc, char** argv, char**) {
  if (argc < 3) return;
  const std::string_view probe = argv[2];
  if (probe == "static-initialisation" || probe == "static-initialisation-then-main")
    FailTheNextAllocation(probe != "static-initialisation");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: abort_phase_probe LIBRARY_DIR CASE\n");
    return 2;
  }
  const std::string_view probe = argv[2];
  if (probe == "dlopen" || probe == "dlopen-then-main") {
    const std::string library = argv[1] + std::string(library_name);
    if (dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
      std::fprintf(stderr, "abort_phase_probe: %s\n", dlerror());
      return 2;
    }
  } else if (probe == "thread-local-destructor") {
    std::thread([] {
      test_support::FailAllocation(1);
      touched.store(&with_destructor);
    }).join();
  } else if (probe == "main") {
    test_support::FailAllocation(1);
    ::operator delete(::operator new(1));
  }
  if (probe.ends_with("-then-main")) std::abort();
  return 0;
}
