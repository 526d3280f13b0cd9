#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace hostenv::win32::detail {

// Anything a kernel handle can name.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Objects a thread can wait for. Their state is read and changed only under the
// dispatcher lock.
class Waitable : public KernelObject {
 public:
  virtual bool signalled() const = 0;
  // Takes what a satisfied wait hands out.
  virtual void consume() {}
};

// One lock and one wake-up for every waitable object, as the dispatcher lock of the Windows
// kernel: a wait on several objects sees all their states at one moment.
class Dispatcher {
 public:
  static Dispatcher& instance();

  std::mutex& lock() { return lock_; }
  std::condition_variable& state_changed() { return state_changed_; }

  // Runs a state change under the lock and wakes every waiter to look again.
  template <class Change>
  auto change_state(Change&& change) {
    std::lock_guard guard(lock_);
    struct WakeOnExit {
      std::condition_variable& signal;
      ~WakeOnExit() { signal.notify_all(); }
    } wake{state_changed_};
    return change();
  }

 private:
  std::mutex lock_;
  std::condition_variable state_changed_;
};

// Opens a handle on a new object; null with ERROR_NOT_ENOUGH_MEMORY when none is left.
HANDLE open_handle(std::shared_ptr<KernelObject> object);
// The object a handle names (the calling thread for its pseudo handle), or null; throws
// std::bad_alloc when the pseudo handle's thread has no record yet and none can be made.
std::shared_ptr<KernelObject> object_of(HANDLE handle);

template <class Object>
std::shared_ptr<Object> object_as(HANDLE handle) {
  return std::dynamic_pointer_cast<Object>(object_of(handle));
}

// As object_as, setting ERROR_INVALID_HANDLE when the handle names no such object.
template <class Object>
std::shared_ptr<Object> object_or_invalid_handle(HANDLE handle) {
  std::shared_ptr<Object> object = object_as<Object>(handle);
  if (object == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// There is no object namespace: a named object is refused with ERROR_NOT_SUPPORTED.
inline bool refuse_named(LPCWSTR name) {
  if (name == nullptr) return false;
  SetLastError(ERROR_NOT_SUPPORTED);
  return true;
}

// Opens a handle on a new object built from `arguments`; null with ERROR_NOT_ENOUGH_MEMORY
// when there is no memory for it.
template <class Object, class... Arguments>
HANDLE open_new(Arguments&&... arguments) {
  try {
    HANDLE handle = open_handle(std::make_shared<Object>(std::forward<Arguments>(arguments)...));
    if (handle != nullptr) SetLastError(ERROR_SUCCESS);
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// The event a handle names, held by reference so that it outlives the handle; null when the
// handle names no event.
std::shared_ptr<KernelObject> event_of(HANDLE handle);
// SetEvent on an event held by reference.
void signal_event(const std::shared_ptr<KernelObject>& event);

// The record of the calling thread, created on first use for threads that did not start
// through _beginthreadex (std::bad_alloc when it cannot be).
std::shared_ptr<KernelObject> current_thread_object();

}  // namespace hostenv::win32::detail
