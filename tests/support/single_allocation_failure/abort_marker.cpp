#include "abort_marker.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "process_phase.h"

namespace single_allocation_failure {
namespace {

// The C library's function that registers a thread_local object's destructor, and ends the
// process when its calloc gets no memory.
constexpr char thread_local_destructor_registration[] = "__cxa_thread_atexit_impl";

std::atomic<uint64_t> failed_allocation{0};
std::atomic<Phase> failure_phase{Phase::main};
std::atomic<pid_t> failing_thread{0};

bool CalledFrom(const void* caller, const char* function) noexcept {
  Dl_info info{};
  void* entry = nullptr;
  if (caller == nullptr || dladdr1(caller, &info, &entry, RTLD_DL_SYMENT) == 0 || info.dli_sname == nullptr ||
      entry == nullptr)
    return false;
  const auto offset = reinterpret_cast<uintptr_t>(caller) - reinterpret_cast<uintptr_t>(info.dli_saddr);
  return std::strcmp(info.dli_sname, function) == 0 && offset < static_cast<const ElfW(Sym)*>(entry)->st_size;
}

const char* Name(Phase phase) noexcept {
  switch (phase) {
    case Phase::static_initialisation:
      return "static-initialisation";
    case Phase::dlopen:
      return "dlopen";
    case Phase::thread_local_destructor:
      return "thread-local-destructor";
    case Phase::main:
      return "main";
    case Phase::exit:
      return "exit";
  }
  return "unknown";
}

Phase AbortPhase() noexcept {
  if (failure_phase.load() == Phase::thread_local_destructor && failing_thread.load() == gettid())
    return Phase::thread_local_destructor;
  return CurrentPhase();
}

// Appends to `line` at `length` what fits, as the signal handler can: no allocation, no stdio.
void Append(char* line, std::size_t size, std::size_t& length, const char* text) noexcept {
  for (; *text != '\0' && length + 1 < size; ++text) line[length++] = *text;
}

void AppendNumber(char* line, std::size_t size, std::size_t& length, uint64_t number) noexcept {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0 && length + 1 < size) line[length++] = digits[--count];
}

void WriteMarker(int signal) {
  const int saved = errno;
  if (const uint64_t number = failed_allocation.load(); number != 0) {
    char line[128];
    std::size_t length = 0;
    Append(line, sizeof line, length, "single allocation failure: allocation ");
    AppendNumber(line, sizeof line, length, number);
    Append(line, sizeof line, length, " failed in ");
    Append(line, sizeof line, length, Name(failure_phase.load()));
    Append(line, sizeof line, length, "; abort in ");
    Append(line, sizeof line, length, Name(AbortPhase()));
    line[length++] = '\n';
    // Nothing to do about a line that cannot be written: the process ends either way.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
  }
  // The default action, as the process would have ended without the line.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
  errno = saved;
}

}  // namespace

void NoteFailedAllocation(uint64_t number, const void* caller) noexcept {
  failure_phase.store(CalledFrom(caller, thread_local_destructor_registration) ? Phase::thread_local_destructor
                                                                                : CurrentPhase());
  failing_thread.store(gettid());
  failed_allocation.store(number);
}

void MarkAborts() noexcept {
  struct sigaction action {};
  action.sa_handler = WriteMarker;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGABRT, &action, nullptr) == 0) return;
  // An abort without the line is taken as a forbidden one: the runs say why.
  constexpr char unmarked[] = "single allocation failure: aborts cannot be marked\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, unmarked, sizeof unmarked - 1);
}

}  // namespace single_allocation_failure
