// The library of the probe: its static initialiser fails an allocation where the probe's case
// asks for it.
#include <cstring>
#include <new>

#include "single_allocation_failure.h"

namespace {

__attribute__((constructor)) void FailWhileLoaded(int argc, char** argv, char**) noexcept {
  if (argc < 3 || std::strncmp(argv[2], "dlopen", 6) != 0) return;
  test_support::FailAllocation(1);
  if (std::strcmp(argv[2], "dlopen") == 0) {
    ::operator delete(::operator new(1));
    return;
  }
  try {
    ::operator delete(::operator new(1));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace
