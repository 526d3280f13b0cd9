#include <windows.h>

#include "qor/datetime.h"
#include "qor/datetime_error.h"
#include "qor/detail/file_time.h"
#include "qor/win32_result.h"

namespace qor::datetime {
namespace {

using detail::ToDatetime;
using detail::ToFileTime;

constexpr int line_no_time_zone = 251;

// Answers of GetYearTimeZoneInformation.
constexpr int rules_unknown = -1;
constexpr int bias_only = static_cast<int>(TIME_ZONE_ID_UNKNOWN);
constexpr int standard_now = static_cast<int>(TIME_ZONE_ID_STANDARD);
constexpr int with_daylight = static_cast<int>(TIME_ZONE_ID_DAYLIGHT);

using TimeZoneForYearFunction = BOOL(WINAPI*)(USHORT, PDYNAMIC_TIME_ZONE_INFORMATION, LPTIME_ZONE_INFORMATION);

bool IsVistaSp1OrGreater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 0;
  version.wServicePackMajor = 1;
  ULONGLONG conditions = 0;
  conditions = ::VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  conditions = ::VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  conditions = ::VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions) !=
         FALSE;
}

// The per-year rules exist from Windows Vista SP1 on; bound once per process, null when the
// system lacks them.
TimeZoneForYearFunction TimeZoneForYear() {
  static const TimeZoneForYearFunction function = []() -> TimeZoneForYearFunction {
    if (!IsVistaSp1OrGreater()) return nullptr;
    HMODULE kernel32 = ::GetModuleHandleW(u"kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    return reinterpret_cast<TimeZoneForYearFunction>(::GetProcAddress(kernel32, "GetTimeZoneInformationForYear"));
  }();
  return function;
}

}  // namespace

int GetYearTimeZoneInformation(int year, TIME_ZONE_INFORMATION& zone) {
  if (const auto for_year = TimeZoneForYear(); for_year != nullptr) {
    if (for_year(static_cast<USHORT>(year), nullptr, &zone)) {
      return zone.DaylightDate.wMonth != 0 && zone.StandardDate.wMonth != 0 ? with_daylight : bias_only;
    }
  }
  const DWORD current = ::GetTimeZoneInformation(&zone);
  if (current != TIME_ZONE_ID_INVALID) return static_cast<int>(current);

  // Without zone rules the bias is what separates the clock from local time now.
  FILETIME now{};
  FILETIME local{};
  ::GetSystemTimeAsFileTime(&now);
  if (!::FileTimeToLocalFileTime(&now, &local)) return rules_unknown;
  zone = TIME_ZONE_INFORMATION{};
  zone.Bias = static_cast<LONG>((ToDatetime(now) - ToDatetime(local)) / ticks_per_minute);
  return bias_only;
}

datetime_t TransitionTime(int year, const SYSTEMTIME& rule) {
  const int month = rule.wMonth;
  const int days_in_month =
      month == 2 ? (IsLeapYear(year) ? 29 : 28) : (month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31);
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(year);
  date.wMonth = rule.wMonth;
  date.wHour = rule.wHour;
  date.wMinute = rule.wMinute;
  FILETIME time{};
  if (rule.wDay == 5) {
    date.wDay = static_cast<WORD>(days_in_month);
    SystemTimeToFileTime(date, time);
    SYSTEMTIME last{};
    FileTimeToSystemTime(time, last);
    date.wDay = static_cast<WORD>(days_in_month - (last.wDayOfWeek - rule.wDayOfWeek + 7) % 7);
  } else {
    date.wDay = 1;
    SystemTimeToFileTime(date, time);
    SYSTEMTIME first{};
    FileTimeToSystemTime(time, first);
    date.wDay = static_cast<WORD>(1 + (rule.wDayOfWeek - first.wDayOfWeek + 7) % 7 + 7 * (rule.wDay - 1));
  }
  SystemTimeToFileTime(date, time);
  return ToDatetime(time);
}

int32_t GetBiasForYear(int year, datetime_t moment, bool& daylight, Clock clock) {
  TIME_ZONE_INFORMATION zone{};
  const int rules = GetYearTimeZoneInformation(year, zone);
  if (rules == bias_only) {
    daylight = false;
    return zone.Bias;
  }
  if (rules != standard_now && rules != with_daylight) {
    ThrowTimeSystemError(LastErrorToResult(), "Cannot get timezone information", "", line_no_time_zone);
  }
  if (!daylight) return zone.Bias;

  // The rules give local wall-clock times: the daylight start in standard time, the
  // standard start in daylight time. A local moment compares with them as they are, a UTC
  // moment with them moved to UTC. On the local clock the hour that the change to daylight
  // time skips, and the first pass of the hour that the change back repeats, thus read as
  // daylight time.
  const bool on_utc = clock == Clock::utc;
  const int64_t to_utc_in_standard = on_utc ? int64_t{zone.Bias + zone.StandardBias} * ticks_per_minute : 0;
  const int64_t to_utc_in_daylight = on_utc ? int64_t{zone.Bias + zone.DaylightBias} * ticks_per_minute : 0;
  const datetime_t daylight_start = TransitionTime(year, zone.DaylightDate) + to_utc_in_standard;
  const datetime_t standard_start = TransitionTime(year, zone.StandardDate) + to_utc_in_daylight;
  if (daylight_start <= standard_start) {
    daylight = daylight_start <= moment && moment < standard_start;
  } else {
    daylight = moment >= daylight_start || moment < standard_start;
  }
  return zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias);
}

namespace {

// Seconds to add to UTC to get local time at a moment read on the given clock.
int64_t OffsetSeconds(datetime_t time, Clock clock) {
  const calendar_t calendar = ToCalendar(time);
  SYSTEMTIME whole_second{};
  whole_second.wYear = calendar.year;
  whole_second.wMonth = static_cast<WORD>(calendar.month + 1);
  whole_second.wDay = calendar.day;
  whole_second.wHour = calendar.hour;
  whole_second.wMinute = calendar.minute;
  whole_second.wSecond = calendar.second;
  FILETIME moment{};
  SystemTimeToFileTime(whole_second, moment);
  bool daylight = true;
  return -60 * int64_t{GetBiasForYear(calendar.year, ToDatetime(moment), daylight, clock)};
}

}  // namespace

int64_t LocalOffsetSeconds(datetime_t time) { return OffsetSeconds(time, Clock::utc); }

datetime_t LocalToUtc(datetime_t time) { return time - OffsetSeconds(time, Clock::local) * ticks_per_second; }

datetime_t UtcToLocal(datetime_t time) { return time + LocalOffsetSeconds(time) * ticks_per_second; }

SYSTEMTIME ToLocalSystemTime(datetime_t time) {
  SYSTEMTIME local{};
  FileTimeToSystemTime(ToFileTime(UtcToLocal(time)), local);
  return local;
}

}  // namespace qor::datetime
