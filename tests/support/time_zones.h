#pragma once

// Calendar times and Windows-style time zones shared by the clock and date-time tests.
#include <windows.h>

#include <cstdint>

namespace test_time {

inline SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = ms;
  return time;
}

inline uint64_t ticks(const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; }
inline FILETIME file_time(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A recurring rule: the nth weekday (5 = the last) of a month at a local time of day.
inline SYSTEMTIME rule(WORD month, WORD weekday, WORD occurrence, WORD hour) {
  SYSTEMTIME time{};
  time.wMonth = month;
  time.wDayOfWeek = weekday;
  time.wDay = occurrence;
  time.wHour = hour;
  return time;
}

inline TIME_ZONE_INFORMATION zone(LONG bias, SYSTEMTIME standard = {}, SYSTEMTIME daylight = {}) {
  TIME_ZONE_INFORMATION zone{};
  zone.Bias = bias;
  zone.StandardDate = standard;
  zone.DaylightDate = daylight;
  zone.DaylightBias = daylight.wMonth != 0 ? -60 : 0;
  return zone;
}

inline const TIME_ZONE_INFORMATION central_europe = zone(-60, rule(10, 0, 5, 3), rule(3, 0, 5, 2));
inline const TIME_ZONE_INFORMATION us_eastern = zone(300, rule(11, 0, 1, 2), rule(3, 0, 2, 2));
inline const TIME_ZONE_INFORMATION sydney = zone(-600, rule(4, 0, 1, 3), rule(10, 0, 1, 2));
// Three and a half hours behind UTC in winter, two and a half in summer.
inline const TIME_ZONE_INFORMATION newfoundland = zone(210, rule(11, 0, 1, 2), rule(3, 0, 2, 2));

}  // namespace test_time
