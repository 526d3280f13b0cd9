/*
 * Per-function failure injection and call counting for tests. fail_calls arms a function to fail a
 * number of times after letting some calls pass, call_count reads how often enter_call saw it, and
 * reset_calls forgets everything. An entry point calls enter_call first and fails with the error
 * it answers. One mutex guards the shared map.
 */
#include "hostenv/win32_call_controls.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "internal/call_controls.h"
#include "win32/error.h"

namespace hostenv::win32 {

namespace {

struct CallState {
  uint64_t count = 0;
  uint32_t skip = 0;
  uint32_t failures = 0;
  DWORD error = 0;
};

std::mutex calls_mutex;
std::map<std::string, CallState, std::less<>> calls;

}  // namespace

void fail_calls(const char* function, DWORD error, uint32_t times, uint32_t skip) {
  std::lock_guard lock(calls_mutex);
  auto& state = calls[function];
  state.error = error;
  state.failures = times;
  state.skip = skip;
}

uint64_t call_count(const char* function) {
  std::lock_guard lock(calls_mutex);
  const auto found = calls.find(std::string_view(function));
  return found == calls.end() ? 0 : found->second.count;
}

void reset_calls() {
  std::lock_guard lock(calls_mutex);
  calls.clear();
}

std::optional<DWORD> detail::enter_call(const char* function) noexcept {
  std::lock_guard lock(calls_mutex);
  auto found = calls.find(std::string_view(function));
  if (found == calls.end()) {
    // A call that cannot be counted fails as the function does whose memory runs out.
    try {
      found = calls.emplace(function, CallState{}).first;
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  CallState& state = found->second;
  ++state.count;
  // Once failures reach zero the function succeeds again; e.g. fail_calls(f, e, 2, 1) lets one
  // call pass and fails the next two.
  if (state.failures == 0) return std::nullopt;
  if (state.skip > 0) {
    --state.skip;
    return std::nullopt;
  }
  --state.failures;
  return state.error;
}

}  // namespace hostenv::win32
