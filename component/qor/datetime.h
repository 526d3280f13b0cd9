#pragma once

#include <windows.h>

#include <cstdint>

#include "qor/datetime_t.h"

// Date and time on the Windows clock and time-zone rules. The conversions throw
// qor::datetime::TimeSystemError with the mapped Windows error when Windows refuses them.
namespace qor::datetime {

// The time-stamp type, not the plain integer that qor::datetime_t of the scalar types names:
// the declarations must not change meaning with the headers included before this one.
using datetime_t = ::datetime_t;

constexpr int64_t ticks_per_second = 10'000'000;
constexpr int64_t ticks_per_minute = 60 * ticks_per_second;
constexpr int64_t unix_epoch_seconds = 11'644'473'600;
constexpr int64_t unix_epoch_ticks = unix_epoch_seconds * ticks_per_second;

// Calendar fields of a moment.
struct calendar_t {
  uint16_t year;
  uint16_t month;  // 0-based
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
  uint16_t day_of_year;  // 0-based
  uint16_t weekday;      // 0 = Sunday
  uint8_t reserved;      // always 0
};

void SystemTimeToFileTime(const SYSTEMTIME& system_time, FILETIME& file_time);
void FileTimeToSystemTime(const FILETIME& file_time, SYSTEMTIME& system_time);

// Seconds since 1970-01-01 to ticks since 1601-01-01; seconds outside
// [-922337203685, 910692730085] throw TimeSystemError 0x80000046.
datetime_t FromUnixTime(int64_t seconds);
// A span of seconds in ticks; beyond +/-922337203685 seconds it throws TimeSystemError
// 0x80000046 as FromUnixTime does.
int64_t SecondsToTicks(int64_t seconds);

// The current UTC time.
datetime_t Now();

bool IsLeapYear(int year);
calendar_t ToCalendar(datetime_t time);

// Time-zone rules for a year (the per-year rules where the system offers them, else the
// current ones): 2 when the rules have daylight saving, 0 when only the bias applies (the
// other answers of GetTimeZoneInformation pass through), -1 when nothing is known.
int GetYearTimeZoneInformation(int year, TIME_ZONE_INFORMATION& zone);
// The moment (local wall-clock ticks) a zone rule takes effect in a year: the nth weekday of
// the rule's month, n = 5 meaning the last, at the rule's hour and minute.
datetime_t TransitionTime(int year, const SYSTEMTIME& rule);
// The clock a moment is read on.
enum class Clock { utc, local };
// UTC minus local time at a moment, in minutes. daylight asks for daylight handling on entry
// and tells on return whether the moment lies in the year's daylight saving time; without
// daylight handling the zone's base bias is answered. On the local clock a wall-clock time
// that the change to daylight time skips, or that the change back repeats, reads as
// daylight time.
int32_t GetBiasForYear(int year, datetime_t moment, bool& daylight, Clock clock);

// Seconds to add to a UTC time to get the local time at that moment.
int64_t LocalOffsetSeconds(datetime_t time);
// A local wall-clock time to UTC, by the rules of the local moment (see GetBiasForYear for the
// hours that a change skips or repeats).
datetime_t LocalToUtc(datetime_t time);
datetime_t UtcToLocal(datetime_t time);
// The local wall-clock time of a UTC moment.
SYSTEMTIME ToLocalSystemTime(datetime_t time);

// Today's date (UTC) at 00:00:00.000 plus the given seconds.
datetime_t TodayUtcAt(uint32_t seconds);
int64_t SecondsSinceMidnight(datetime_t time);

}  // namespace qor::datetime
