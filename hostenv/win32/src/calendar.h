#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

// Gregorian calendar arithmetic on file times (100-ns ticks since 1601-01-01).
namespace hostenv::win32::detail {

constexpr int64_t ticks_per_millisecond = 10'000;
constexpr int64_t ticks_per_second = 10'000'000;
constexpr int64_t ticks_per_minute = 60 * ticks_per_second;
constexpr int64_t ticks_per_day = 24 * 60 * ticks_per_minute;

bool is_leap_year(int year);
int days_in_month(int year, int month);

// Ticks of a valid system time (years 1601 to 30827); none for invalid fields.
std::optional<int64_t> ticks_of(const SYSTEMTIME& time);
// The system time of ticks from 0 up to the largest signed 64-bit value.
SYSTEMTIME system_time_of(int64_t ticks);

// The local moment a zone rule takes effect in a year: a recurring rule (wYear 0) names a
// weekday's occurrence in a month (5 = the last), a rule with a year names the date itself.
int64_t transition_ticks(int year, const SYSTEMTIME& rule);

inline uint64_t to_ticks(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline FILETIME to_file_time(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace hostenv::win32::detail
