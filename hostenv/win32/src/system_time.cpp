/*
 * Serves the Windows system clock and its conversions. The current file time comes from the Linux
 * clock, or from a held value once set_system_time fixes it; use_real_system_clock clears that
 * value. File times count 100-nanosecond ticks from 1601. SystemTimeToFileTime and
 * FileTimeToSystemTime convert through the calendar helpers and fail with ERROR_INVALID_PARAMETER
 * on null pointers or out-of-range input.
 */
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "calendar.h"
#include "hostenv/win32_time_controls.h"

namespace {

using namespace hostenv::win32::detail;

// Ticks from 1601 to the Unix epoch, added to the Linux clock's count.
constexpr int64_t unix_epoch_ticks = 116444736000000000;
// The largest tick count that fits int64_t; FileTimeToSystemTime refuses any file time above it.
constexpr uint64_t largest_file_time = 0x7FFFFFFFFFFFFFFF;

// 0 while the clock follows the Linux clock; a fixed file time otherwise. No valid clock
// reading is 0, the very first tick of 1601.
std::atomic<uint64_t> fixed_clock{0};

uint64_t linux_clock_ticks() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds since 1970 divided by 100 give ticks; one second adds 10,000,000.
  return static_cast<uint64_t>(unix_epoch_ticks +
                               std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100);
}

}  // namespace

extern "C" {

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
  const uint64_t fixed = fixed_clock.load();
  *time = to_file_time(fixed != 0 ? fixed : linux_clock_ticks());
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  const auto ticks = system_time != nullptr ? ticks_of(*system_time) : std::nullopt;
  if (!ticks || file_time == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *file_time = to_file_time(static_cast<uint64_t>(*ticks));
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (file_time == nullptr || system_time == nullptr || to_ticks(*file_time) > largest_file_time) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = system_time_of(static_cast<int64_t>(to_ticks(*file_time)));
  return TRUE;
}

}  // extern "C"

namespace hostenv::win32 {

void set_system_time(uint64_t file_time) { fixed_clock = file_time; }

void use_real_system_clock() { fixed_clock = 0; }

}  // namespace hostenv::win32
