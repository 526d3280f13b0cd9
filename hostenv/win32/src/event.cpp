/*
 * Implements Win32 events as waitable kernel objects kept in the handle table. CreateEventW opens
 * a new Event unless refuse_named rejects the name, in which case it returns null. SetEvent and
 * ResetEvent look the handle up, and signal_event takes an object that is already resolved. All
 * three change the state only inside the dispatcher's change_state. Running out of memory during a
 * lookup makes the call return FALSE with ERROR_NOT_ENOUGH_MEMORY.
 */
#include <windows.h>

#include <memory>

#include "internal/memory_failure.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

class Event final : public Waitable {
 public:
  Event(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}

  bool signalled() const override { return signalled_; }
  // An auto-reset event lets exactly one waiter through per SetEvent.
  void consume() override {
    if (!manual_reset_) signalled_ = false;
  }

  // Sets the state directly, whatever the reset mode; the mode matters only in consume.
  void set(bool signalled) { signalled_ = signalled; }

 private:
  const bool manual_reset_;
  bool signalled_;
};

// The calling thread's pseudo handle names no event, but looking it up may need its record.
BOOL set_event_state(HANDLE handle, bool signalled) {
  return answer_memory_failure<BOOL>(FALSE, [&] {
    auto event = object_or_invalid_handle<Event>(handle);
    if (event == nullptr) return FALSE;
    // When the handle names no Event, the call returns FALSE before any state change.
    Dispatcher::instance().change_state([&] { event->set(signalled); });
    return TRUE;
  });
}

}  // namespace

std::shared_ptr<KernelObject> event_of(HANDLE handle) { return object_as<Event>(handle); }

void signal_event(const std::shared_ptr<KernelObject>& event) {
  // A kernel object that is not an Event is ignored, so callers may pass whatever event_of
  // returned.
  if (auto* target = dynamic_cast<Event*>(event.get()))
    Dispatcher::instance().change_state([&] { target->set(true); });
}

}  // namespace hostenv::win32::detail

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  using namespace hostenv::win32::detail;
  if (refuse_named(name)) return nullptr;
  return open_new<Event>(manual_reset != FALSE, initial_state != FALSE);
}

BOOL WINAPI SetEvent(HANDLE event) { return hostenv::win32::detail::set_event_state(event, true); }

BOOL WINAPI ResetEvent(HANDLE event) { return hostenv::win32::detail::set_event_state(event, false); }

}  // extern "C"
