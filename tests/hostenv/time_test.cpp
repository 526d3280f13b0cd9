/*
 * Tests the Win32 time calls. It covers conversions between SYSTEMTIME and FILETIME ticks and
 * their range limits, the system clock, time-zone information with daylight rules, per-year rules,
 * and failures injected on request. FILETIME values count 100 ns ticks from 1601-01-01 UTC. The
 * calendar, tick and zone helpers come from time_zones.h. Tests fix the clock and zone through the
 * hostenv controls, and the TimeTest fixture resets those controls after every test. One test's
 * clock, zone or injected failure therefore never reaches the next.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>

#include "hostenv/win32_time_controls.h"

#include "time_zones.h"

namespace {

using namespace test_time;

using namespace hostenv::win32;

// FILETIME counts 100 ns ticks, ten million per second.
constexpr uint64_t ticks_per_second = 10'000'000;
// 1970-01-01 in ticks: 11644473600 seconds after 1601, times 10^7.
constexpr uint64_t unix_epoch = 116444736000000000;

// Converts a calendar time to ticks and fails the test if the conversion is refused.
uint64_t utc(const SYSTEMTIME& time) {
  FILETIME converted{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &converted));
  return ticks(converted);
}


// Compares every field except wDayOfWeek, which the cases check on their own.
bool same_time(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

std::string text(const SYSTEMTIME& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return buffer;
}

class TimeTest : public testing::Test {
 protected:
  void TearDown() override { reset_time_controls(); }
};

TEST_F(TimeTest, SystemTimesConvertBothWays) {
  struct Case {
    SYSTEMTIME time;
    uint64_t ticks;
    WORD weekday;
  };
  // 1601-01-01 is tick 0 and a Monday (1). 2024-03-01 is Unix second 1709251200, and adding
  // 11644473600 moves it to the 1601 epoch. One millisecond (10000 ticks) earlier is 2024-02-29
  // 23:59:59.999, a leap day. 2100 is not a leap year, and its March 1st must come out as a
  // Monday.
  const Case cases[] = {
      {at(1601, 1, 1), 0, 1},
      {at(1970, 1, 1), unix_epoch, 4},
      {at(2000, 1, 1), 125911584000000000, 6},
      {at(2024, 3, 1), (1709251200 + 11644473600) * ticks_per_second, 5},
      {at(2024, 2, 29, 23, 59, 59, 999), (1709251200 + 11644473600) * ticks_per_second - 10000, 4},
      {at(2100, 3, 1), (4107542400 + 11644473600) * ticks_per_second, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.time));
    EXPECT_EQ(utc(c.time), c.ticks);
    SYSTEMTIME back{};
    const FILETIME converted = file_time(c.ticks);
    ASSERT_TRUE(FileTimeToSystemTime(&converted, &back));
    EXPECT_TRUE(same_time(back, c.time)) << text(back);
    EXPECT_EQ(back.wDayOfWeek, c.weekday);
  }
}

TEST_F(TimeTest, FileTimesReachTheWindowsLimit) {
  SYSTEMTIME last{};
  // The largest signed 64-bit tick count is the last convertible instant, 30828-09-14
  // 02:48:05.477. One tick more sets the top bit and is refused with ERROR_INVALID_PARAMETER.
  FILETIME largest = file_time(0x7FFFFFFFFFFFFFFF);
  ASSERT_TRUE(FileTimeToSystemTime(&largest, &last));
  EXPECT_TRUE(same_time(last, at(30828, 9, 14, 2, 48, 5, 477))) << text(last);

  FILETIME beyond = file_time(0x8000000000000000);
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&beyond, &last));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // The last millisecond of 30827 still round-trips, although a SYSTEMTIME in 30828 is refused by
  // the next test.
  const SYSTEMTIME end_of_range = at(30827, 12, 31, 23, 59, 59, 999);
  SYSTEMTIME back{};
  FILETIME converted = file_time(utc(end_of_range));
  ASSERT_TRUE(FileTimeToSystemTime(&converted, &back));
  EXPECT_TRUE(same_time(back, end_of_range));
}

TEST_F(TimeTest, InvalidSystemTimesAreRejected) {
  // The cases are an out-of-range year at each end, month 0 and 13, day 0, February 29 in a
  // non-leap year and April 31. The rest are hour 24, minute 60, second 60 and 1000 ms.
  const SYSTEMTIME cases[] = {
      at(1600, 12, 31), at(30828, 1, 1),         at(2024, 0, 1),          at(2024, 13, 1),
      at(2024, 1, 0),   at(2023, 2, 29),         at(2024, 4, 31),         at(2024, 1, 1, 24),
      at(2024, 1, 1, 0, 60), at(2024, 1, 1, 0, 0, 60), at(2024, 1, 1, 0, 0, 0, 1000),
  };
  for (const auto& time : cases) {
    FILETIME converted{1, 1};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&time, &converted)) << text(time);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST_F(TimeTest, TheClockFollowsLinuxUnlessFixed) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // Compared within an hour, which allows for the gap between the two clock reads and their
  // differing resolution.
  const uint64_t linux_now = unix_epoch + static_cast<uint64_t>(std::time(nullptr)) * ticks_per_second;
  EXPECT_NEAR(static_cast<double>(ticks(now)), static_cast<double>(linux_now), 3600.0 * ticks_per_second);

  // Once fixed, the clock returns exactly the tick count set.
  set_system_time(utc(at(2024, 5, 17, 9, 4)));
  GetSystemTimeAsFileTime(&now);
  EXPECT_EQ(ticks(now), utc(at(2024, 5, 17, 9, 4)));
}

TEST_F(TimeTest, ZoneWithoutDaylightSavingHasAFixedBias) {
  TIME_ZONE_INFORMATION answer{};
  // After the fixture's reset, the zone has no daylight rule and a bias of 0.
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(answer.Bias, 0);

  // Bias is the minutes added to local time to get UTC, so -180 puts local time three hours ahead.
  // The zone has no daylight rule, so January and July both get the same three hours.
  set_time_zone(zone(-180));
  set_system_time(utc(at(2024, 7, 1, 12)));
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(answer.Bias, -180);
  for (const auto& moment : {at(2024, 1, 1), at(2024, 7, 1, 22, 30)}) {
    const FILETIME time = file_time(utc(moment));
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&time, &local));
    EXPECT_EQ(ticks(local), utc(moment) + 3 * 3600 * ticks_per_second);
  }
}

TEST_F(TimeTest, DaylightSavingFollowsTheZoneRules) {
  struct Case {
    const char* zone_name;
    const TIME_ZONE_INFORMATION& zone;
    SYSTEMTIME utc;
    DWORD zone_id;
    SYSTEMTIME local;
  };
  // Each case fixes the zone and the clock, then checks the zone id and the local time. Daylight
  // switches at the exact UTC second. In Central Europe, 2024-03-31 00:59:59 UTC is still standard
  // time (local 01:59:59), and 01:00 is daylight (local 03:00, skipping 02:00). Sydney is on
  // daylight time in January and standard in July, and its local date runs a day ahead of UTC near
  // the changes.
  const Case cases[] = {
      {"Europe winter", central_europe, at(2024, 1, 15, 12), TIME_ZONE_ID_STANDARD, at(2024, 1, 15, 13)},
      {"Europe before spring", central_europe, at(2024, 3, 31, 0, 59, 59), TIME_ZONE_ID_STANDARD,
       at(2024, 3, 31, 1, 59, 59)},
      {"Europe spring", central_europe, at(2024, 3, 31, 1), TIME_ZONE_ID_DAYLIGHT, at(2024, 3, 31, 3)},
      {"Europe before autumn", central_europe, at(2024, 10, 27, 0, 59, 59), TIME_ZONE_ID_DAYLIGHT,
       at(2024, 10, 27, 2, 59, 59)},
      {"Europe autumn", central_europe, at(2024, 10, 27, 1), TIME_ZONE_ID_STANDARD, at(2024, 10, 27, 2)},
      // March 2023 has four Sundays: the fifth occurrence steps back to the 26th.
      {"Europe 2023 before spring", central_europe, at(2023, 3, 26, 0, 30), TIME_ZONE_ID_STANDARD,
       at(2023, 3, 26, 1, 30)},
      {"Europe 2023 spring", central_europe, at(2023, 3, 26, 1), TIME_ZONE_ID_DAYLIGHT, at(2023, 3, 26, 3)},
      {"US before spring", us_eastern, at(2024, 3, 10, 6, 59, 59), TIME_ZONE_ID_STANDARD, at(2024, 3, 10, 1, 59, 59)},
      {"US spring", us_eastern, at(2024, 3, 10, 7), TIME_ZONE_ID_DAYLIGHT, at(2024, 3, 10, 3)},
      {"US summer", us_eastern, at(2024, 7, 4, 16), TIME_ZONE_ID_DAYLIGHT, at(2024, 7, 4, 12)},
      {"US before autumn", us_eastern, at(2024, 11, 3, 5, 59, 59), TIME_ZONE_ID_DAYLIGHT, at(2024, 11, 3, 1, 59, 59)},
      {"US autumn", us_eastern, at(2024, 11, 3, 6), TIME_ZONE_ID_STANDARD, at(2024, 11, 3, 1)},
      {"Sydney summer", sydney, at(2024, 1, 15), TIME_ZONE_ID_DAYLIGHT, at(2024, 1, 15, 11)},
      {"Sydney before autumn", sydney, at(2024, 4, 6, 15, 59, 59), TIME_ZONE_ID_DAYLIGHT, at(2024, 4, 7, 2, 59, 59)},
      {"Sydney autumn", sydney, at(2024, 4, 6, 16), TIME_ZONE_ID_STANDARD, at(2024, 4, 7, 2)},
      {"Sydney winter", sydney, at(2024, 7, 1), TIME_ZONE_ID_STANDARD, at(2024, 7, 1, 10)},
      {"Sydney before spring", sydney, at(2024, 10, 5, 15, 59, 59), TIME_ZONE_ID_STANDARD, at(2024, 10, 6, 1, 59, 59)},
      {"Sydney spring", sydney, at(2024, 10, 5, 16), TIME_ZONE_ID_DAYLIGHT, at(2024, 10, 6, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zone_name << " at " << text(c.utc));
    set_time_zone(c.zone);
    set_system_time(utc(c.utc));
    TIME_ZONE_INFORMATION answer{};
    EXPECT_EQ(GetTimeZoneInformation(&answer), c.zone_id);
    // Bias stays the zone's base bias whether or not daylight is in effect.
    EXPECT_EQ(answer.Bias, c.zone.Bias);
    const FILETIME now = file_time(utc(c.utc));
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
    SYSTEMTIME local_time{};
    ASSERT_TRUE(FileTimeToSystemTime(&local, &local_time));
    EXPECT_TRUE(same_time(local_time, c.local)) << text(local_time);
  }
}

// The conversion applies the daylight bias because the clock is in summer, even though the time
// converted is in winter. So 2024-01-01 00:00 UTC comes out as 02:00, not 01:00.
TEST_F(TimeTest, LocalFileTimeUsesTheBiasInEffectNow) {
  set_time_zone(central_europe);
  set_system_time(utc(at(2024, 7, 1)));
  const FILETIME winter = file_time(utc(at(2024, 1, 1)));
  FILETIME local{};
  ASSERT_TRUE(FileTimeToLocalFileTime(&winter, &local));
  EXPECT_EQ(ticks(local), utc(at(2024, 1, 1, 2)));
}

TEST_F(TimeTest, YearsCanHaveRulesOfTheirOwn) {
  set_time_zone(central_europe);
  TIME_ZONE_INFORMATION year_2007 = central_europe;
  // Only 2007 gets a changed DaylightDate, whose wDay of 2 is checked; 2008 keeps the zone's usual
  // wDay of 5.
  year_2007.DaylightDate = rule(3, 0, 2, 2);
  set_time_zone_rules_for_year(2007, year_2007);

  TIME_ZONE_INFORMATION answer{};
  ASSERT_TRUE(GetTimeZoneInformationForYear(2007, nullptr, &answer));
  EXPECT_EQ(answer.DaylightDate.wDay, 2);
  ASSERT_TRUE(GetTimeZoneInformationForYear(2008, nullptr, &answer));
  EXPECT_EQ(answer.DaylightDate.wDay, 5);

  // On 2007-03-20 the 2007 rule already gives daylight time, while on the same date in 2008 the
  // usual rule still gives standard time.
  set_system_time(utc(at(2007, 3, 20, 12)));
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_DAYLIGHT);
  EXPECT_EQ(answer.DaylightDate.wDay, 2);
  set_system_time(utc(at(2008, 3, 20, 12)));
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_STANDARD);

  // Setting the zone again drops the 2007 rule, so the answer for that year falls back to wDay 5.
  set_time_zone(central_europe);
  ASSERT_TRUE(GetTimeZoneInformationForYear(2007, nullptr, &answer));
  EXPECT_EQ(answer.DaylightDate.wDay, 5) << "a new zone keeps the old zone's year rules";
}

TEST_F(TimeTest, QueriesFailOnRequest) {
  TIME_ZONE_INFORMATION answer{};
  const FILETIME time = file_time(unix_epoch);
  FILETIME local{};

  // Each control makes one kind of query fail with the given error while the others keep working.
  // Failing zone information still lets the per-year query succeed, and ERROR_SUCCESS turns a
  // failure off.
  fail_time_query(TimeQuery::zone_information, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(GetTimeZoneInformationForYear(2024, nullptr, &answer));

  fail_time_query(TimeQuery::zone_for_year, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(GetTimeZoneInformationForYear(2024, nullptr, &answer));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  fail_time_query(TimeQuery::local_file_time, ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(FileTimeToLocalFileTime(&time, &local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  fail_time_query(TimeQuery::zone_information, ERROR_SUCCESS);
  EXPECT_EQ(GetTimeZoneInformation(&answer), TIME_ZONE_ID_UNKNOWN);

  DYNAMIC_TIME_ZONE_INFORMATION other{};
  fail_time_query(TimeQuery::zone_for_year, ERROR_SUCCESS);
  // With failures off, passing a DYNAMIC_TIME_ZONE_INFORMATION is still refused with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(GetTimeZoneInformationForYear(2024, &other, &answer));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(TimeTest, Kernel32OffersTheRulesForAYear) {
  const HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  // The export found by name must be the same function the test links against.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTimeZoneInformationForYear")),
            reinterpret_cast<void*>(&GetTimeZoneInformationForYear));
}

TEST_F(TimeTest, LocalFileTimesStayInRange) {
  // A bias of -180 adds three hours, which would push the largest tick count past the range. A
  // bias of 180 subtracts three hours from tick 0, which would go below it. Both conversions are
  // refused.
  set_time_zone(zone(-180));
  const FILETIME largest = file_time(0x7FFFFFFFFFFFFFFF);
  FILETIME local{};
  EXPECT_FALSE(FileTimeToLocalFileTime(&largest, &local));
  set_time_zone(zone(180));
  const FILETIME first = file_time(0);
  EXPECT_FALSE(FileTimeToLocalFileTime(&first, &local));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
