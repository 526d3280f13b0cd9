#pragma once

// Where a process that links the single_allocation_failure objects is in its life, so that an
// abort after its one failed allocation can be told apart: in a static initialiser, where a
// failure can end only in std::terminate, or in the program's own code, where it must be
// answered. Programs that link these objects are linked with --wrap=main, so that the objects
// see main begin and return, and their dlopen takes the place of the C library's.
namespace single_allocation_failure {

enum class Phase {
  // Before main: the program's static initialisers and those of the libraries it starts with.
  static_initialisation,
  // While the thread loads a library by dlopen: that library's static initialisers.
  dlopen,
  // Inside the C library's registration of a thread_local object's destructor, which ends the
  // process when it gets no memory; only the failed allocation's caller can show it.
  thread_local_destructor,
  main,
  // After main returned: the static destructors.
  exit,
};

// The phase of the process on the calling thread; async-signal-safe.
Phase CurrentPhase() noexcept;

}  // namespace single_allocation_failure
