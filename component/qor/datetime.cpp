/*
 * Converts dates and times on the Windows clock, held as 100-ns ticks since 1601. When one of the
 * two Windows conversions refuses a value, it throws TimeSystemError with the mapped last error
 * and the refused value in the message. Range checks on seconds throw it with the invalid-argument
 * result. Calendar fields, today's midnight and seconds since midnight all go through a round trip
 * to SYSTEMTIME.
 */
#include "qor/datetime.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "qor/datetime_error.h"
#include "qor/detail/file_time.h"
#include "qor/win32_result.h"

namespace qor::datetime {
namespace {

using detail::ToDatetime;
using detail::ToFileTime;

// Source positions reported in the thrown errors; SecondsToTicks reuses the FromUnixTime one.
constexpr int line_system_time_to_file_time = 71;
constexpr int line_file_time_to_system_time = 78;
constexpr int line_from_unix_time = 391;
// INT64_MAX / 10'000'000 rounded down: the most seconds whose tick count fits a signed 64-bit
// value.
constexpr int64_t longest_span_seconds = 922'337'203'685;

constexpr int64_t ticks_per_millisecond = 10'000;

// The accepted Unix seconds: the range test of one unsigned comparison, narrowed at the top
// to the seconds whose tick count still fits a signed 64-bit value.
constexpr int64_t lowest_unix_seconds = -922'337'203'685;
// 910'692'730'085 + 11'644'473'600 = 922'337'203'685, so the ticks computed below stay within
// int64_t.
constexpr int64_t highest_unix_seconds = 910'692'730'085;

// Days before each month in a common year.
constexpr uint16_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Clears the time-of-day fields and converts back, giving the start of the UTC day; either
// conversion can throw.
datetime_t Midnight(datetime_t time) {
  SYSTEMTIME date{};
  FileTimeToSystemTime(ToFileTime(time), date);
  date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
  FILETIME midnight{};
  SystemTimeToFileTime(date, midnight);
  return ToDatetime(midnight);
}

}  // namespace

void SystemTimeToFileTime(const SYSTEMTIME& system_time, FILETIME& file_time) {
  if (::SystemTimeToFileTime(&system_time, &file_time)) return;
  // The error code is read first, before formatting the message.
  const result_t result = LastErrorToResult();
  char text[64];
  // The refused fields are quoted in the form YYYY-MM-DD hh:mm:ss.mmm.
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", system_time.wYear, system_time.wMonth,
                system_time.wDay, system_time.wHour, system_time.wMinute, system_time.wSecond,
                system_time.wMilliseconds);
  ThrowTimeSystemError(result, "Cannot convert system time to file time: ", text, line_system_time_to_file_time);
}

void FileTimeToSystemTime(const FILETIME& file_time, SYSTEMTIME& system_time) {
  if (::FileTimeToSystemTime(&file_time, &system_time)) return;
  const result_t result = LastErrorToResult();
  char text[32];
  // The message quotes the raw 64-bit value, made from the two FILETIME words.
  std::snprintf(text, sizeof text, "%" PRIu64, detail::ToUnsignedTicks(file_time));
  ThrowTimeSystemError(result, "Cannot convert a file time to system time format: ", text,
                       line_file_time_to_system_time);
}

datetime_t FromUnixTime(int64_t seconds) {
  if (seconds < lowest_unix_seconds || seconds > highest_unix_seconds) {
    ThrowTimeSystemError(results::invalid_argument, "Invalid timestamp: epoch", "", line_from_unix_time);
  }
  // Example: 0 seconds gives 11'644'473'600 * 10'000'000 = 116'444'736'000'000'000 ticks.
  return (seconds + unix_epoch_seconds) * ticks_per_second;
}

int64_t SecondsToTicks(int64_t seconds) {
  if (seconds < -longest_span_seconds || seconds > longest_span_seconds) {
    ThrowTimeSystemError(results::invalid_argument, "Invalid timestamp: epoch", "", line_from_unix_time);
  }
  return seconds * ticks_per_second;
}

datetime_t Now() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ToDatetime(now);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

calendar_t ToCalendar(datetime_t time) {
  SYSTEMTIME fields{};
  FileTimeToSystemTime(ToFileTime(time), fields);
  calendar_t calendar{};
  calendar.year = fields.wYear;
  // Made 0-based, so that it indexes days_before_month directly.
  calendar.month = static_cast<uint16_t>(fields.wMonth - 1);
  calendar.day = fields.wDay;
  calendar.hour = fields.wHour;
  calendar.minute = fields.wMinute;
  calendar.second = fields.wSecond;
  calendar.millisecond = static_cast<uint16_t>((time.ticks / ticks_per_millisecond) % 1000);
  const bool leap_day_passed = fields.wMonth > 2 && IsLeapYear(fields.wYear);
  // Example: March 1 of a leap year gives 59 + 1 + 1 - 1 = 60.
  calendar.day_of_year =
      static_cast<uint16_t>(days_before_month[calendar.month] + (leap_day_passed ? 1 : 0) + fields.wDay - 1);
  calendar.weekday = fields.wDayOfWeek;
  return calendar;
}

// The seconds are not capped, so 86'400 or more lands on a later day.
datetime_t TodayUtcAt(uint32_t seconds) { return Midnight(Now()) + int64_t{seconds} * ticks_per_second; }

// Whole seconds, with any fraction dropped by the integer division.
int64_t SecondsSinceMidnight(datetime_t time) { return (time - Midnight(time)) / ticks_per_second; }

}  // namespace qor::datetime

datetime_t datetime_t::from_unix_time(int64_t seconds) { return qor::datetime::FromUnixTime(seconds); }
