/*
 * Reads and writes thread information through ntdll entry points that may be missing, turning NT
 * statuses into results. It also reads the current thread's three priorities, falling back to
 * normal values. The I/O and page readers call QueryThreadInformation with the default entry
 * points and ignore its result. They rely on it leaving the preset value untouched on failure.
 */
#include "qor/system/thread_priority.h"

#include "qor/win32_result.h"

namespace qor::system {
namespace {

using query_information_thread_t = NTSTATUS(WINAPI*)(HANDLE thread, ULONG information_class, PVOID information,
                                                     ULONG length, ULONG* return_length);
using set_information_thread_t = NTSTATUS(WINAPI*)(HANDLE thread, ULONG information_class, PVOID information,
                                                   ULONG length);
using status_to_error_t = ULONG(WINAPI*)(NTSTATUS status);

constexpr result_t unspecified_error = make_result(0x8000004B);
constexpr uint32_t normal_io_priority = 2;
constexpr uint32_t normal_page_priority = 5;
constexpr uint32_t low_page_priority = 2;

// Without RtlNtStatusToDosError a status cannot be mapped, so any failure other than an unknown
// class becomes unspecified_error.
result_t StatusToResult(NTSTATUS status, const optional_entry_points_t& entry_points) noexcept {
  if (status == STATUS_SUCCESS) return results::ok;
  if (status == STATUS_INVALID_INFO_CLASS) return results::not_supported;
  if (entry_points.RtlNtStatusToDosError == nullptr) return unspecified_error;
  const ULONG error = reinterpret_cast<status_to_error_t>(entry_points.RtlNtStatusToDosError)(status);
  // A failed status that converts to no error has still failed.
  const result_t result = Win32ErrorToResult(error);
  return failed(result) ? result : unspecified_error;
}

}  // namespace

result_t SetThreadInformation(int32_t value, HANDLE thread, uint32_t information_class,
                              const optional_entry_points_t& entry_points) noexcept {
  if (entry_points.NtSetInformationThread == nullptr) return results::not_supported;
  const auto set = reinterpret_cast<set_information_thread_t>(entry_points.NtSetInformationThread);
  // The value goes by the address of the by-value parameter, with its 4-byte size.
  return StatusToResult(set(thread, information_class, &value, sizeof value), entry_points);
}

result_t QueryThreadInformation(HANDLE thread, uint32_t information_class, uint32_t* out,
                                const optional_entry_points_t& entry_points) noexcept {
  if (out == nullptr) return results::invalid_argument;
  if (entry_points.NtQueryInformationThread == nullptr) return results::not_supported;
  const auto query = reinterpret_cast<query_information_thread_t>(entry_points.NtQueryInformationThread);
  // The value is read into a local so that `out` is written only on STATUS_SUCCESS; the returned
  // length is not checked.
  uint32_t value = 0;
  ULONG returned = 0;
  const NTSTATUS status = query(thread, information_class, &value, sizeof value, &returned);
  if (status == STATUS_SUCCESS) *out = value;
  return StatusToResult(status, entry_points);
}

int32_t GetThreadPriorityClamped() noexcept {
  const int priority = GetThreadPriority(GetCurrentThread());
  // An unreadable priority must not raise the priority of the work that follows.
  if (priority == THREAD_PRIORITY_ERROR_RETURN) return THREAD_PRIORITY_NORMAL;
  // Example: -7 is above idle but below lowest, so it becomes -2; 6 becomes 2; -20 becomes -15.
  // Only -15 and 15 pass the outer clamp unchanged.
  if (priority < THREAD_PRIORITY_IDLE) return THREAD_PRIORITY_IDLE;
  if (priority > THREAD_PRIORITY_TIME_CRITICAL) return THREAD_PRIORITY_TIME_CRITICAL;
  if (priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL) return priority;
  if (priority < THREAD_PRIORITY_LOWEST) return THREAD_PRIORITY_LOWEST;
  if (priority > THREAD_PRIORITY_HIGHEST) return THREAD_PRIORITY_HIGHEST;
  return priority;
}

uint32_t GetThreadIoPriority() noexcept {
  uint32_t priority = normal_io_priority;
  QueryThreadInformation(GetCurrentThread(), thread_io_priority, &priority);
  return priority;
}

uint32_t GetThreadPagePriority() noexcept {
  uint32_t priority = normal_page_priority;
  QueryThreadInformation(GetCurrentThread(), thread_page_priority, &priority);
  // Example: a read of 7 or 5 gives 5; 3 or 1 gives 2.
  return priority >= normal_page_priority ? normal_page_priority : low_page_priority;
}

}  // namespace qor::system
