// ntdll's thread information: the I/O priority (class 22) and the memory page priority
// (class 24) of a thread, 32-bit values kept per thread; any other class is unknown here.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "hostenv/win32_ntdll_controls.h"
#include "system_modules.h"
#include "thread_priorities.h"

namespace hostenv::win32::detail {
namespace {

constexpr ULONG thread_io_priority = 22;
constexpr ULONG thread_page_priority = 24;
constexpr ULONG highest_io_priority = 4;
constexpr ULONG highest_page_priority = 7;
// What RtlNtStatusToDosError answers for a status without a Win32 error of its own.
constexpr ULONG error_mr_mid_not_found = 317;
constexpr ULONG error_bad_length = 24;
constexpr ULONG error_privilege_not_held = 1314;

std::atomic<NTSTATUS> forced_status{STATUS_SUCCESS};

// The per-thread value a class names, or null for an unknown class.
std::atomic<ULONG>* value_of(ThreadPriorities& priorities, ULONG information_class) {
  if (information_class == thread_io_priority) return &priorities.io;
  if (information_class == thread_page_priority) return &priorities.page;
  return nullptr;
}

// The calling thread's pseudo handle needs the thread's record, which a thread that did not
// start through _beginthreadex gets on first use: STATUS_NO_MEMORY when it cannot be made.
NTSTATUS find_priorities(HANDLE thread, std::shared_ptr<ThreadPriorities>& priorities) noexcept {
  try {
    priorities = priorities_of(thread);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  return priorities != nullptr ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

ULONG highest_of(ULONG information_class) {
  return information_class == thread_io_priority ? highest_io_priority : highest_page_priority;
}

}  // namespace

NTSTATUS WINAPI NtQueryInformationThread(HANDLE thread, ULONG information_class, PVOID information, ULONG length,
                                         ULONG* return_length) {
  if (const NTSTATUS forced = forced_status.load(); forced != STATUS_SUCCESS) return forced;
  std::shared_ptr<ThreadPriorities> priorities;
  if (const NTSTATUS found = find_priorities(thread, priorities); found != STATUS_SUCCESS) return found;
  std::atomic<ULONG>* const value = value_of(*priorities, information_class);
  if (value == nullptr) return STATUS_INVALID_INFO_CLASS;
  if (length != sizeof(ULONG)) return STATUS_INFO_LENGTH_MISMATCH;
  const ULONG current = value->load();
  std::memcpy(information, &current, sizeof current);
  if (return_length != nullptr) *return_length = sizeof current;
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI NtSetInformationThread(HANDLE thread, ULONG information_class, PVOID information, ULONG length) {
  if (const NTSTATUS forced = forced_status.load(); forced != STATUS_SUCCESS) return forced;
  std::shared_ptr<ThreadPriorities> priorities;
  if (const NTSTATUS found = find_priorities(thread, priorities); found != STATUS_SUCCESS) return found;
  std::atomic<ULONG>* const value = value_of(*priorities, information_class);
  if (value == nullptr) return STATUS_INVALID_INFO_CLASS;
  if (length != sizeof(ULONG)) return STATUS_INFO_LENGTH_MISMATCH;
  ULONG wanted = 0;
  std::memcpy(&wanted, information, sizeof wanted);
  if (wanted > highest_of(information_class)) return STATUS_INVALID_PARAMETER;
  value->store(wanted);
  return STATUS_SUCCESS;
}

ULONG WINAPI RtlNtStatusToDosError(NTSTATUS status) {
  switch (static_cast<uint32_t>(status)) {
    case static_cast<uint32_t>(STATUS_SUCCESS):
      return ERROR_SUCCESS;
    case static_cast<uint32_t>(STATUS_INVALID_INFO_CLASS):
    case static_cast<uint32_t>(STATUS_INVALID_PARAMETER):
      return ERROR_INVALID_PARAMETER;
    case static_cast<uint32_t>(STATUS_INFO_LENGTH_MISMATCH):
      return error_bad_length;
    case static_cast<uint32_t>(STATUS_INVALID_HANDLE):
      return ERROR_INVALID_HANDLE;
    case static_cast<uint32_t>(STATUS_NO_MEMORY):
      return ERROR_NOT_ENOUGH_MEMORY;
    case static_cast<uint32_t>(STATUS_ACCESS_DENIED):
      return ERROR_ACCESS_DENIED;
    case static_cast<uint32_t>(STATUS_PRIVILEGE_NOT_HELD):
      return error_privilege_not_held;
    default:
      return error_mr_mid_not_found;
  }
}

}  // namespace hostenv::win32::detail

namespace hostenv::win32 {

void fail_thread_information(NTSTATUS status) { detail::forced_status.store(status); }

}  // namespace hostenv::win32
