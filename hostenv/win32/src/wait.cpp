#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "hostenv/win32_sync_controls.h"
#include "internal/memory_failure.h"
#include "kernel_object.h"

namespace hostenv::win32::detail {
namespace {

// Threads asleep in a wait function; read and changed under the dispatcher lock.
size_t blocked_threads = 0;

// Counts the calling thread as blocked while it sleeps in a wait, waking whoever waits for
// that (wait_for_blocked_threads).
class BlockedThread {
 public:
  explicit BlockedThread(Dispatcher& dispatcher) {
    ++blocked_threads;
    dispatcher.state_changed().notify_all();
  }
  ~BlockedThread() { --blocked_threads; }
  BlockedThread(const BlockedThread&) = delete;
  BlockedThread& operator=(const BlockedThread&) = delete;
};

// Index of the object that satisfies the wait (0 for a satisfied wait on all), consuming
// what it hands out; -1 while the wait is not satisfied. Runs under the dispatcher lock.
int satisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool wait_all) {
  if (!wait_all) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->signalled()) {
        objects[i]->consume();
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  if (!std::all_of(objects.begin(), objects.end(), [](const auto& object) { return object->signalled(); })) return -1;
  for (const auto& object : objects) object->consume();
  return 0;
}

bool has_duplicates(const HANDLE* handles, DWORD count) {
  std::vector<HANDLE> sorted(handles, handles + count);
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

DWORD wait_for(DWORD count, const HANDLE* handles, bool wait_all, DWORD milliseconds) {
  if (handles == nullptr || count == 0 || count > MAXIMUM_WAIT_OBJECTS || (wait_all && has_duplicates(handles, count))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The references keep every object alive for the whole wait, even when a handle closes.
  std::vector<std::shared_ptr<Waitable>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = object_or_invalid_handle<Waitable>(handles[i]);
    if (object == nullptr) return WAIT_FAILED;
    objects.push_back(std::move(object));
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto& dispatcher = Dispatcher::instance();
  std::unique_lock lock(dispatcher.lock());
  std::optional<BlockedThread> blocked;
  for (;;) {
    const int index = satisfy(objects, wait_all);
    if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    if (milliseconds != 0 && !blocked) blocked.emplace(dispatcher);
    if (milliseconds == INFINITE) {
      dispatcher.state_changed().wait(lock);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      return WAIT_TIMEOUT;
    } else {
      dispatcher.state_changed().wait_until(lock, deadline);
    }
  }
}

}  // namespace
}  // namespace hostenv::win32::detail

namespace hostenv::win32 {

bool wait_for_blocked_threads(size_t count, DWORD milliseconds) {
  auto& dispatcher = detail::Dispatcher::instance();
  std::unique_lock lock(dispatcher.lock());
  return dispatcher.state_changed().wait_for(lock, std::chrono::milliseconds(milliseconds),
                                              [&] { return detail::blocked_threads >= count; });
}

}  // namespace hostenv::win32

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return hostenv::win32::detail::answer_memory_failure<DWORD>(WAIT_FAILED, [&] { return hostenv::win32::detail::wait_for(1, &object, false, milliseconds); });
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE object, DWORD milliseconds, BOOL) {
  return hostenv::win32::detail::answer_memory_failure<DWORD>(WAIT_FAILED, [&] { return hostenv::win32::detail::wait_for(1, &object, false, milliseconds); });
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds) {
  return hostenv::win32::detail::answer_memory_failure<DWORD>(WAIT_FAILED, [&] { return hostenv::win32::detail::wait_for(count, objects, wait_all != FALSE, milliseconds); });
}

}  // extern "C"
