/*
 * Emulates unnamed semaphores as kernel objects whose count is bounded by a maximum.
 * CreateSemaphoreW checks the bounds and opens a handle. ReleaseSemaphore adds to the count
 * through the dispatcher's change_state and reports ERROR_TOO_MANY_POSTS when the release is
 * refused.
 */
#include <windows.h>

#include <memory>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

class Semaphore final : public Waitable {
 public:
  Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

  // Signalled while any unit is left; consume takes one unit.
  bool signalled() const override { return count_ > 0; }
  void consume() override { --count_; }

  // False when the release would pass the maximum; the count then stays.
  bool release(LONG amount, LONG& previous) {
    // Compared as maximum minus count so that the sum cannot overflow. With maximum 3 and count 2,
    // releasing 2 fails and the count stays 2.
    if (amount > maximum_ - count_) return false;
    previous = count_;
    count_ += amount;
    return true;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

}  // namespace
}  // namespace hostenv::win32::detail

extern "C" {

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCWSTR name) {
  using namespace hostenv::win32::detail;
  if (const auto failure = enter_call("CreateSemaphoreW")) {
    SetLastError(*failure);
    return nullptr;
  }
  if (refuse_named(name)) return nullptr;
  if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return open_new<Semaphore>(initial_count, maximum_count);
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG release_count, LPLONG previous_count) {
  using namespace hostenv::win32::detail;
  // The calling thread's pseudo handle names no semaphore, but looking it up may need its record.
  const auto object = answer_memory_failure<std::shared_ptr<Semaphore>>(
      nullptr, [&] { return object_or_invalid_handle<Semaphore>(semaphore); });
  if (object == nullptr) return FALSE;
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG previous = 0;
  if (!Dispatcher::instance().change_state([&] { return object->release(release_count, previous); })) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  // Written only when the release succeeded.
  if (previous_count != nullptr) *previous_count = previous;
  return TRUE;
}

}  // extern "C"
