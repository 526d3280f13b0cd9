/*
 * Converts between SYSTEMTIME fields and file-time ticks in the Gregorian calendar counted from
 * 1601-01-01, and places a time-zone transition rule in a given year. ticks_of checks the fields,
 * then sums days_from_civil with the time of day. system_time_of reverses this by peeling off
 * 400-, 100-, 4- and 1-year spans. transition_ticks turns a weekday rule into a date through
 * days_from_civil.
 */
#include "calendar.h"

namespace hostenv::win32::detail {
namespace {

constexpr int first_year = 1601;
constexpr int last_year = 30827;

// Days from 1601-01-01 to a date (month 1 to 12), in a calendar whose 400-year cycle starts
// with 1601.
int64_t days_from_civil(int year, int month, int day) {
  // Leap days before the year come out as years/4 - years/100 + years/400 because 1601 starts a
  // 400-year cycle; e.g. 2001 gives 400 years and 146000 + 100 - 4 + 1 = 146097 days.
  const int64_t years = year - first_year;
  int64_t days = years * 365 + years / 4 - years / 100 + years / 400;
  for (int m = 1; m < month; ++m) days += days_in_month(year, m);
  return days + day - 1;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  switch (month) {
    case 2:
      return is_leap_year(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

std::optional<int64_t> ticks_of(const SYSTEMTIME& time) {
  // Any field out of range yields no value, including a day past the month's end such as February
  // 29 of a non-leap year.
  if (time.wYear < first_year || time.wYear > last_year || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
      time.wDay > days_in_month(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 ||
      time.wSecond > 59 || time.wMilliseconds > 999) {
    return std::nullopt;
  }
  return days_from_civil(time.wYear, time.wMonth, time.wDay) * ticks_per_day + time.wHour * 60 * ticks_per_minute +
         time.wMinute * ticks_per_minute + time.wSecond * ticks_per_second +
         time.wMilliseconds * ticks_per_millisecond;
}

SYSTEMTIME system_time_of(int64_t ticks) {
  int64_t days = ticks / ticks_per_day;
  int64_t rest = ticks % ticks_per_day;
  SYSTEMTIME time{};
  // 1601-01-01 was a Monday.
  time.wDayOfWeek = static_cast<WORD>((days + 1) % 7);

  constexpr int64_t days_per_400_years = 146097;
  constexpr int64_t days_per_100_years = 36524;
  constexpr int64_t days_per_4_years = 1461;
  int64_t year = first_year + 400 * (days / days_per_400_years);
  days %= days_per_400_years;
  // The 400th year of a cycle is a leap year, so the last century is one day longer.
  const int64_t centuries = days / days_per_100_years == 4 ? 3 : days / days_per_100_years;
  year += 100 * centuries;
  days -= centuries * days_per_100_years;
  year += 4 * (days / days_per_4_years);
  days %= days_per_4_years;
  // The last day of a four-year span is day 1460, which belongs to its fourth (leap) year rather
  // than a fifth.
  const int64_t years = days / 365 == 4 ? 3 : days / 365;
  year += years;
  days -= years * 365;

  // days is now the 0-based day of the year; whole months are subtracted until it falls inside
  // one.
  int month = 1;
  while (days >= days_in_month(static_cast<int>(year), month)) days -= days_in_month(static_cast<int>(year), month++);
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(days + 1);
  // The remainder within the day splits into hours, minutes, seconds and milliseconds;
  // sub-millisecond ticks are dropped.
  time.wHour = static_cast<WORD>(rest / (60 * ticks_per_minute));
  rest %= 60 * ticks_per_minute;
  time.wMinute = static_cast<WORD>(rest / ticks_per_minute);
  rest %= ticks_per_minute;
  time.wSecond = static_cast<WORD>(rest / ticks_per_second);
  rest %= ticks_per_second;
  time.wMilliseconds = static_cast<WORD>(rest / ticks_per_millisecond);
  return time;
}

int64_t transition_ticks(int year, const SYSTEMTIME& rule) {
  int day = rule.wDay;
  if (rule.wYear == 0) {
    const int64_t first = days_from_civil(year, rule.wMonth, 1);
    const int first_weekday = static_cast<int>((first + 1) % 7);
    // The first occurrence of the wanted weekday (0 = Sunday) is moved on by wDay - 1 weeks, then
    // stepped back while it overruns the month; e.g. last Sunday of a 31-day month starting
    // Wednesday: 1 + 4 + 28 = 33, then 26.
    day = 1 + (rule.wDayOfWeek - first_weekday + 7) % 7 + 7 * (rule.wDay - 1);
    while (day > days_in_month(year, rule.wMonth)) day -= 7;
  }
  // The rule's time of day is added to the date's midnight.
  return days_from_civil(year, rule.wMonth, day) * ticks_per_day + rule.wHour * 60 * ticks_per_minute +
         rule.wMinute * ticks_per_minute + rule.wSecond * ticks_per_second +
         rule.wMilliseconds * ticks_per_millisecond;
}

}  // namespace hostenv::win32::detail
