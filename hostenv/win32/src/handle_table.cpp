#include <windows.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "hostenv/win32_sync_controls.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

// Handle values are multiples of 4 and never reused, so a handle used after its close
// fails instead of naming a newer object.
class HandleTable {
 public:
  static HandleTable& instance() {
    // Never destroyed: detached threads may still close handles while the process exits. Made
    // in static storage, not on the heap, so that a first call cannot run out of memory.
    alignas(HandleTable) static unsigned char storage[sizeof(HandleTable)];
    static HandleTable* const table = new (storage) HandleTable;
    return *table;
  }

  HANDLE open(std::shared_ptr<KernelObject> object) {
    std::lock_guard guard(lock_);
    next_value_ += 4;
    objects_.emplace(next_value_, std::move(object));
    return reinterpret_cast<HANDLE>(next_value_);
  }

  std::shared_ptr<KernelObject> find(HANDLE handle) {
    std::lock_guard guard(lock_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return found == objects_.end() ? nullptr : found->second;
  }

  // The object is destroyed outside the lock, as its destructor may need other locks.
  std::shared_ptr<KernelObject> close(HANDLE handle) {
    std::lock_guard guard(lock_);
    auto found = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == objects_.end()) return nullptr;
    auto object = std::move(found->second);
    objects_.erase(found);
    return object;
  }

  size_t size() {
    std::lock_guard guard(lock_);
    return objects_.size();
  }

 private:
  std::mutex lock_;
  uintptr_t next_value_ = 0;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects_;
};

}  // namespace

Dispatcher& Dispatcher::instance() {
  // As the handle table: never destroyed, and never short of memory.
  alignas(Dispatcher) static unsigned char storage[sizeof(Dispatcher)];
  static Dispatcher* const dispatcher = new (storage) Dispatcher;
  return *dispatcher;
}

HANDLE open_handle(std::shared_ptr<KernelObject> object) {
  try {
    return HandleTable::instance().open(std::move(object));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

std::shared_ptr<KernelObject> object_of(HANDLE handle) {
  if (handle == GetCurrentThread()) return current_thread_object();
  return HandleTable::instance().find(handle);
}

}  // namespace hostenv::win32::detail

extern "C" {

BOOL WINAPI CloseHandle(HANDLE object) {
  if (object == GetCurrentThread()) return TRUE;
  if (hostenv::win32::detail::HandleTable::instance().close(object) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

size_t open_handle_count() { return detail::HandleTable::instance().size(); }

}  // namespace hostenv::win32
