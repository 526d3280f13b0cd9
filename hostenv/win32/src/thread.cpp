#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "hostenv/win32_sync_controls.h"
#include "internal/memory_failure.h"
#include "internal/thread_end.h"
#include "kernel_object.h"
#include "thread_priorities.h"

namespace hostenv::win32::detail {
namespace {

// The pseudo handle of the calling thread, as Windows defines it.
HANDLE const current_thread_pseudo_handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

std::atomic<DWORD> next_thread_id{0x100};
std::atomic<DWORD> next_start_failure{ERROR_SUCCESS};

// Threads started through _beginthreadex whose routine has not returned yet; read and
// changed under the dispatcher lock.
size_t running_threads = 0;

void count_running(int change) {
  Dispatcher::instance().change_state([&] { running_threads += static_cast<size_t>(change); });
}

DWORD new_thread_id() { return next_thread_id.fetch_add(4); }

class Thread final : public Waitable {
 public:
  explicit Thread(DWORD id) : id_(id) {}

  DWORD id() const { return id_; }

  bool signalled() const override { return finished_; }

  void finish(DWORD exit_code) {
    Dispatcher::instance().change_state([&] {
      exit_code_ = exit_code;
      finished_ = true;
      --running_threads;
    });
  }

  DWORD exit_code() {
    std::lock_guard guard(Dispatcher::instance().lock());
    return finished_ ? exit_code_ : STILL_ACTIVE;
  }

  int priority() const { return priority_; }
  void set_priority(int priority) { priority_ = priority; }

  ThreadPriorities priorities;

 private:
  const DWORD id_;
  std::atomic<int> priority_{THREAD_PRIORITY_NORMAL};
  bool finished_ = false;
  DWORD exit_code_ = STILL_ACTIVE;
};

// The calling thread's id, given on first use to threads that did not start through
// _beginthreadex. Apart from the thread's record: GetCurrentThreadId cannot fail, and a
// record may not be had when memory runs out.
thread_local DWORD current_thread_id = 0;
// The calling thread's record: its start block's while the routine of a thread started
// through _beginthreadex runs, else one made on first use that goes with the thread. A plain
// pointer, as a thread_local with a destructor would end the process where the C library has
// no memory to register it.
thread_local const std::shared_ptr<Thread>* current_thread = nullptr;

DWORD current_id() {
  if (current_thread_id == 0) current_thread_id = new_thread_id();
  return current_thread_id;
}

void forget_made_record(void* record) {
  current_thread = nullptr;
  delete static_cast<std::shared_ptr<Thread>*>(record);
}

// Throws std::bad_alloc when the record of a thread that has none cannot be made.
const std::shared_ptr<Thread>& current() {
  if (current_thread == nullptr) {
    static ThreadEnd made_records(forget_made_record);
    auto record = std::make_unique<std::shared_ptr<Thread>>(std::make_shared<Thread>(current_id()));
    if (!made_records.hold(record.get())) throw std::bad_alloc();
    current_thread = record.release();
  }
  return *current_thread;
}

struct StartBlock {
  std::shared_ptr<Thread> thread;
  _beginthreadex_proc_type routine;
  void* argument;
};

void* run_thread(void* start_block) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(start_block));
  current_thread_id = start->thread->id();
  current_thread = &start->thread;
  const DWORD exit_code = start->routine(start->argument);
  start->thread->finish(exit_code);
  // The start block goes before the thread does.
  current_thread = nullptr;
  return nullptr;
}

bool valid_priority(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

uintptr_t fail_start(DWORD error, int error_number) {
  SetLastError(error);
  errno = error_number;
  return 0;
}

// Starts a detached Linux thread; waiting for it goes through its thread object.
uintptr_t start_thread(_beginthreadex_proc_type routine, void* argument, unsigned* thread_id) {
  std::unique_ptr<StartBlock> start;
  try {
    start.reset(new StartBlock{std::make_shared<Thread>(new_thread_id()), routine, argument});
  } catch (const std::bad_alloc&) {
    return fail_start(ERROR_NOT_ENOUGH_MEMORY, ENOMEM);
  }
  const std::shared_ptr<Thread> thread = start->thread;
  HANDLE handle = open_handle(thread);
  if (handle == nullptr) return fail_start(ERROR_NOT_ENOUGH_MEMORY, ENOMEM);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t native;
  if (thread_id != nullptr) *thread_id = thread->id();
  count_running(+1);
  const int status = pthread_create(&native, &attributes, run_thread, start.get());
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    count_running(-1);
    CloseHandle(handle);
    return fail_start(ERROR_NOT_ENOUGH_MEMORY, EAGAIN);
  }
  start.release();
  return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

std::shared_ptr<KernelObject> current_thread_object() { return current(); }

std::shared_ptr<ThreadPriorities> priorities_of(HANDLE thread) {
  const std::shared_ptr<Thread> object = object_as<Thread>(thread);
  if (object == nullptr) return nullptr;
  return std::shared_ptr<ThreadPriorities>(object, &object->priorities);
}

}  // namespace hostenv::win32::detail

extern "C" {

uintptr_t WINAPI _beginthreadex(void*, unsigned, _beginthreadex_proc_type start_address, void* argument,
                                unsigned init_flag, unsigned* thread_id) {
  using namespace hostenv::win32::detail;
  if (start_address == nullptr) return fail_start(ERROR_INVALID_PARAMETER, EINVAL);
  if (init_flag != 0) return fail_start(ERROR_NOT_SUPPORTED, EINVAL);
  if (const DWORD failure = next_start_failure.exchange(ERROR_SUCCESS); failure != ERROR_SUCCESS) {
    return fail_start(failure, EAGAIN);
  }
  return start_thread(start_address, argument, thread_id);
}

HANDLE WINAPI GetCurrentThread() { return hostenv::win32::detail::current_thread_pseudo_handle; }

DWORD WINAPI GetCurrentThreadId() { return hostenv::win32::detail::current_id(); }

// The calling thread's pseudo handle needs the thread's record, which a thread that did not
// start through _beginthreadex gets on first use: these answer their failure with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be made.

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  using namespace hostenv::win32::detail;
  return answer_memory_failure<BOOL>(FALSE, [&] {
    auto object = object_as<Thread>(thread);
    if (object == nullptr || exit_code == nullptr) {
      SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *exit_code = object->exit_code();
    return TRUE;
  });
}

int WINAPI GetThreadPriority(HANDLE thread) {
  using namespace hostenv::win32::detail;
  return answer_memory_failure<int>(THREAD_PRIORITY_ERROR_RETURN, [&] {
    auto object = object_or_invalid_handle<Thread>(thread);
    if (object == nullptr) return THREAD_PRIORITY_ERROR_RETURN;
    return object->priority();
  });
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  using namespace hostenv::win32::detail;
  return answer_memory_failure<BOOL>(FALSE, [&] {
    auto object = object_or_invalid_handle<Thread>(thread);
    if (object == nullptr) return FALSE;
    if (!valid_priority(priority)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    object->set_priority(priority);
    return TRUE;
  });
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // extern "C"

namespace hostenv::win32 {

void fail_next_thread_start(DWORD error) { detail::next_start_failure = error; }

bool wait_for_running_threads(size_t count, DWORD milliseconds) {
  auto& dispatcher = detail::Dispatcher::instance();
  std::unique_lock lock(dispatcher.lock());
  return dispatcher.state_changed().wait_for(lock, std::chrono::milliseconds(milliseconds),
                                              [&] { return detail::running_threads == count; });
}

void force_thread_priority(HANDLE thread, int priority) {
  if (auto object = detail::object_as<detail::Thread>(thread)) object->set_priority(priority);
}

}  // namespace hostenv::win32
