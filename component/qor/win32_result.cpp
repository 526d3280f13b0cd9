/*
 * Turns Win32 error numbers, and failure results that wrap one, into result codes. Numbers below
 * 0x10000 are looked up in a table sorted by error number. When the table has no row, they become
 * a failure that carries the number in the Win32 facility. Larger values are read as results:
 * success when the failure bit is clear, unwrapped when they carry the Win32 facility and a
 * nonzero number, otherwise platform_error.
 */
#include "qor/win32_result.h"

#include <windows.h>

#include <algorithm>

#include "qor/detail/result_tables.h"

namespace qor {
namespace {

constexpr uint32_t failure_bit = 0x80000000u;
constexpr uint32_t first_non_win32_error = 0x10000u;

result_t WrapWin32Error(uint32_t error) {
  return make_result(failure_bit | (facilities::win32 << 16) | error);
}

result_t MapWin32Error(uint32_t error) {
  const auto& table = detail::win32_error_results;
  // Binary search: the table must stay sorted ascending by error, or rows will be missed.
  const auto row = std::lower_bound(table.begin(), table.end(), error,
                                    [](const detail::win32_error_result_t& entry, uint32_t wanted) {
                                      return entry.error < wanted;
                                    });
  return row != table.end() && row->error == error ? row->result : WrapWin32Error(error);
}

// A failure whose bits 16-27 name the Win32 facility; bits 28-30 may hold anything.
bool WrapsWin32Error(uint32_t error) {
  return (error & failure_bit) != 0 && ((error >> 16) & 0xFFFu) == facilities::win32;
}

}  // namespace

result_t Win32ErrorToResult(uint32_t error) noexcept {
  if (error == ERROR_SUCCESS) {
    return results::ok;
  }
  if (error < first_non_win32_error) {
    return MapWin32Error(error);
  }
  // Any value without the failure bit counts as success, whatever its facility.
  if ((error & failure_bit) == 0) {
    return results::ok;
  }
  // A wrapped error 0 would read as success; it stays a failure of unknown cause.
  const uint32_t wrapped = error & 0xFFFFu;
  if (WrapsWin32Error(error) && wrapped != ERROR_SUCCESS) {
    return MapWin32Error(wrapped);
  }
  return results::platform_error;
}

result_t LastErrorToResult() noexcept { return Win32ErrorToResult(GetLastError()); }

}  // namespace qor
