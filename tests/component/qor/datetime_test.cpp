/*
 * Tests the qor datetime routines against a controlled Win32 time environment. The hostenv
 * controls set the zone rules, the system clock and failures of single time queries, and each
 * test's TearDown resets them so no setting leaks into the next test. Moments are built as
 * SYSTEMTIME values with the at and rule helpers and turned into tick counts by utc. They are then
 * fed to the conversions, whose results are compared with tick counts or SYSTEMTIME fields.
 * Failures are checked through TimeSystemError, by its result code and its exact message text.
 */
#include "qor/datetime.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <functional>
#include <string>

#include "hostenv/win32_time_controls.h"
#include "qor/bit_position.h"
#include "qor/exception/exception.h"

#include "time_zones.h"

namespace {

using namespace test_time;

using namespace qor::datetime;
using hostenv::win32::TimeQuery;

// One hour in ticks. The Unix cases below show ticks_per_second to be 10,000,000, so this is
// 36,000,000,000.
constexpr int64_t hour = 3600 * ticks_per_second;

// Reads a UTC SYSTEMTIME as a tick count by joining the two FILETIME halves. An invalid time
// throws TimeSystemError from the conversion, as ConversionFailuresNameTheValue shows.
datetime_t utc(const SYSTEMTIME& time) {
  FILETIME converted{};
  SystemTimeToFileTime(time, converted);
  return static_cast<int64_t>((uint64_t{converted.dwHighDateTime} << 32) | converted.dwLowDateTime);
}


// Runs a call that must throw TimeSystemError and checks its result and message.
void ExpectTimeSystemError(const std::function<void()>& call, qor::result_t result, const std::u16string& message) {
  // Any exception other than TimeSystemError passes through to gtest and fails the test there. A
  // call that returns normally is reported by ADD_FAILURE.
  try {
    call();
    ADD_FAILURE() << "no TimeSystemError";
  } catch (const TimeSystemError& error) {
    EXPECT_EQ(error.result(), result);
    // The message is a view, so it is copied by data and size before the comparison.
    EXPECT_EQ(std::u16string(error.message().data(), error.message().size()), message);
  }
}

class DatetimeTest : public testing::Test {
 protected:
  void TearDown() override { hostenv::win32::reset_time_controls(); }
};

TEST_F(DatetimeTest, LeapYears) {
  // Century years are leap only when divisible by 400: 1900 and 2100 are not, 1600 and 2000 are.
  const std::pair<int, bool> cases[] = {{1900, false}, {2000, true}, {2024, true}, {2023, false}, {2100, false}, {1600, true}};
  for (const auto& [year, leap] : cases) EXPECT_EQ(IsLeapYear(year), leap) << year;
}

TEST_F(DatetimeTest, CalendarFields) {
  struct Case {
    SYSTEMTIME time;
    uint16_t month;
    uint16_t day_of_year;
    uint16_t weekday;
  };
  // Month and day_of_year count from zero and weekday 0 is Sunday. 1 March 2024 is month 2, day 60
  // (31 + 29 days before it) and a Friday, 5. The same date in 2023 is day 59 because that
  // February has 28 days.
  const Case cases[] = {
      {at(2024, 3, 1, 13, 14, 15, 678), 2, 60, 5},
      {at(2023, 3, 1), 2, 59, 3},
      {at(2024, 2, 29), 1, 59, 4},
      {at(2024, 12, 31, 23, 59, 59, 999), 11, 365, 2},
      {at(2023, 1, 1), 0, 0, 0},
  };
  for (const auto& c : cases) {
    const calendar_t calendar = ToCalendar(utc(c.time));
    EXPECT_EQ(calendar.year, c.time.wYear);
    EXPECT_EQ(calendar.month, c.month);
    EXPECT_EQ(calendar.day, c.time.wDay);
    EXPECT_EQ(calendar.hour, c.time.wHour);
    EXPECT_EQ(calendar.minute, c.time.wMinute);
    EXPECT_EQ(calendar.second, c.time.wSecond);
    EXPECT_EQ(calendar.millisecond, c.time.wMilliseconds);
    EXPECT_EQ(calendar.day_of_year, c.day_of_year) << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay;
    EXPECT_EQ(calendar.weekday, c.weekday);
    // The calendar's reserved field is expected to stay zero for every input.
    EXPECT_EQ(calendar.reserved, 0);
  }
}

TEST_F(DatetimeTest, UnixTimeWithinItsRange) {
  // Ticks are the Unix seconds times 10,000,000 plus 116444736000000000, the tick count of the
  // Unix epoch. For example, 1709251200 gives 17092512000000000 plus that offset,
  // 133537248000000000.
  const std::pair<int64_t, int64_t> accepted[] = {
      {0, 116444736000000000},
      {1709251200, 133537248000000000},
      {-922337203685, -9106927300850000000},
      {910692730085, 9223372036850000000},
  };
  for (const auto& [seconds, ticks] : accepted) {
    EXPECT_EQ(FromUnixTime(seconds), ticks) << seconds;
    EXPECT_EQ(datetime_t::from_unix_time(seconds), ticks) << seconds;
  }
  // The upper end of the range stops where the ticks would pass the signed 64-bit range.
  for (int64_t seconds : {int64_t{922337203686}, int64_t{-922337203686}, int64_t{910692730086}, int64_t{922337203685},
                          INT64_MAX, INT64_MIN}) {
    // 922337203686 s and 910692730086 s push the product or the sum past 9223372036854775807. The
    // product of 922337203685 s, 9223372036850000000, still fits, but the epoch offset carries the
    // sum over. The product of -922337203686 s falls below INT64_MIN.
    SCOPED_TRACE(seconds);
    ExpectTimeSystemError([&] { FromUnixTime(seconds); }, qor::results::invalid_argument, u"Invalid timestamp: epoch");
  }
}

TEST_F(DatetimeTest, ConversionFailuresNameTheValue) {
  // Both directions of the SYSTEMTIME/FILETIME conversion put the rejected value into the message.
  // Month 13 is printed as the date it was given, and a file time with its top bit set is printed
  // as its unsigned decimal value.
  ExpectTimeSystemError(
      [] {
        FILETIME converted{};
        SystemTimeToFileTime(at(2024, 13, 1, 2, 3, 4, 5), converted);
      },
      qor::results::invalid_argument, u"Cannot convert system time to file time: 2024-13-01 02:03:04.005");
  ExpectTimeSystemError(
      [] {
        SYSTEMTIME converted{};
        FileTimeToSystemTime(file_time(0x8000000000000000), converted);
      },
      qor::results::invalid_argument,
      u"Cannot convert a file time to system time format: 9223372036854775808");
  // The negative tick count is reported as unsigned 64-bit, so -1 reads 18446744073709551615.
  ExpectTimeSystemError([] { ToCalendar(-1); }, qor::results::invalid_argument,
                        u"Cannot convert a file time to system time format: 18446744073709551615");
  // The last second of the file-time range lies in a year the system time cannot hold.
  ExpectTimeSystemError([] { LocalOffsetSeconds(INT64_MAX); }, qor::results::invalid_argument,
                        u"Cannot convert system time to file time: 30828-09-14 02:48:05.000");
}

TEST_F(DatetimeTest, AFixedBiasShiftsEveryMoment) {
  // zone(-180) is a bias of -180 minutes with no daylight rules. Local time therefore runs 10800
  // seconds ahead of UTC at every moment, and LocalToUtc subtracts exactly what UtcToLocal adds.
  hostenv::win32::set_time_zone(zone(-180));
  for (const auto& moment : {at(2024, 1, 1), at(2024, 7, 1, 22, 30), at(1999, 12, 31, 23, 59, 59, 999)}) {
    const datetime_t time = utc(moment);
    EXPECT_EQ(LocalOffsetSeconds(time), 10800);
    EXPECT_EQ(LocalToUtc(time), time - 3 * hour);
    EXPECT_EQ(UtcToLocal(time), time + 3 * hour);
  }
  // 22:30:15.250 UTC on 1 July plus three hours crosses midnight to 01:30 on 2 July, and the
  // milliseconds are kept.
  const SYSTEMTIME local = ToLocalSystemTime(utc(at(2024, 7, 1, 22, 30, 15, 250)));
  EXPECT_EQ(local.wDay, 2);
  EXPECT_EQ(local.wHour, 1);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wMilliseconds, 250);
}

TEST_F(DatetimeTest, DaylightSavingInBothHemispheres) {
  struct Case {
    const char* name;
    const TIME_ZONE_INFORMATION& zone;
    SYSTEMTIME utc;
    int64_t offset_seconds;
  };
  // Rows sit just before and at each change, in UTC. Europe switches at 01:00 UTC both ways; US
  // Eastern at 07:00 UTC in spring and 06:00 UTC in autumn; Sydney at 16:00 UTC. The Sydney
  // January and late-December rows cover a daylight period that spans the turn of the year.
  const Case cases[] = {
      {"Europe winter", central_europe, at(2024, 1, 15, 12), 3600},
      {"Europe summer", central_europe, at(2024, 7, 1), 7200},
      {"Europe just before daylight", central_europe, at(2024, 3, 31, 0, 59, 59), 3600},
      {"Europe daylight starts", central_europe, at(2024, 3, 31, 1), 7200},
      {"Europe just before standard", central_europe, at(2024, 10, 27, 0, 59, 59), 7200},
      {"Europe standard starts", central_europe, at(2024, 10, 27, 1), 3600},
      {"Europe, March with four Sundays", central_europe, at(2023, 3, 26, 1), 7200},
      {"Europe, March with four Sundays, before", central_europe, at(2023, 3, 26, 0, 30), 3600},
      {"US winter", us_eastern, at(2024, 1, 15), -18000},
      {"US daylight starts", us_eastern, at(2024, 3, 10, 7), -14400},
      {"US just before daylight", us_eastern, at(2024, 3, 10, 6, 59, 59), -18000},
      {"US standard starts", us_eastern, at(2024, 11, 3, 6), -18000},
      {"Sydney summer", sydney, at(2024, 1, 15), 39600},
      {"Sydney winter", sydney, at(2024, 7, 1), 36000},
      {"Sydney just before standard", sydney, at(2024, 4, 6, 15, 59, 59), 39600},
      {"Sydney standard starts", sydney, at(2024, 4, 6, 16), 36000},
      {"Sydney daylight starts", sydney, at(2024, 10, 5, 16), 39600},
      {"Sydney new year", sydney, at(2024, 12, 31, 20), 39600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hostenv::win32::set_time_zone(c.zone);
    const datetime_t time = utc(c.utc);
    EXPECT_EQ(LocalOffsetSeconds(time), c.offset_seconds);
    // UtcToLocal must add exactly the offset that LocalOffsetSeconds reports, scaled to ticks.
    EXPECT_EQ(UtcToLocal(time), time + c.offset_seconds * ticks_per_second);
  }
}

// Each change read from both clocks: the half hour before it, inside the hour that it skips or
// repeats, and after it. A row converts both ways unless it names one way: the skipped hour
// has no UTC moment of its own (it reads as daylight time), the repeated hour has two (its
// local reading is the first, in daylight time).
TEST_F(DatetimeTest, BothWaysAroundEachChangeInThreeZones) {
  // both runs the conversion in both directions. local_to_utc leaves out UtcToLocal for a skipped
  // hour. utc_to_local leaves out LocalToUtc for the second reading of a repeated hour, since that
  // local time maps back to the first reading.
  enum Way { both, local_to_utc, utc_to_local };
  struct Case {
    const char* name;
    const TIME_ZONE_INFORMATION& zone;
    SYSTEMTIME local;
    SYSTEMTIME universal;
    Way way;
  };
  const Case cases[] = {
      // 02:00 CET turns 03:00 CEST on 31 March 2024, 03:00 CEST turns 02:00 CET on 27 October.
      {"Europe before daylight", central_europe, at(2024, 3, 31, 1, 30), at(2024, 3, 31, 0, 30), both},
      {"Europe skipped hour", central_europe, at(2024, 3, 31, 2, 30), at(2024, 3, 31, 0, 30), local_to_utc},
      {"Europe after daylight starts", central_europe, at(2024, 3, 31, 3, 30), at(2024, 3, 31, 1, 30), both},
      {"Europe before standard", central_europe, at(2024, 10, 27, 1, 30), at(2024, 10, 26, 23, 30), both},
      {"Europe repeated hour, first", central_europe, at(2024, 10, 27, 2, 30), at(2024, 10, 27, 0, 30), both},
      {"Europe repeated hour, second", central_europe, at(2024, 10, 27, 2, 30), at(2024, 10, 27, 1, 30),
       utc_to_local},
      {"Europe after standard starts", central_europe, at(2024, 10, 27, 3, 30), at(2024, 10, 27, 2, 30), both},
      // 02:00 EST turns 03:00 EDT on 10 March 2024, 02:00 EDT turns 01:00 EST on 3 November.
      {"US before daylight", us_eastern, at(2024, 3, 10, 1, 30), at(2024, 3, 10, 6, 30), both},
      {"US skipped hour", us_eastern, at(2024, 3, 10, 2, 30), at(2024, 3, 10, 6, 30), local_to_utc},
      {"US after daylight starts", us_eastern, at(2024, 3, 10, 3, 30), at(2024, 3, 10, 7, 30), both},
      {"US morning after daylight starts", us_eastern, at(2024, 3, 10, 5), at(2024, 3, 10, 9), both},
      {"US before standard", us_eastern, at(2024, 11, 3, 0, 30), at(2024, 11, 3, 4, 30), both},
      {"US repeated hour, first", us_eastern, at(2024, 11, 3, 1, 30), at(2024, 11, 3, 5, 30), both},
      {"US repeated hour, second", us_eastern, at(2024, 11, 3, 1, 30), at(2024, 11, 3, 6, 30), utc_to_local},
      {"US after standard starts", us_eastern, at(2024, 11, 3, 2, 30), at(2024, 11, 3, 7, 30), both},
      // 03:00 AEDT turns 02:00 AEST on 7 April 2024, 02:00 AEST turns 03:00 AEDT on 6 October.
      {"Sydney before standard", sydney, at(2024, 4, 7, 1, 30), at(2024, 4, 6, 14, 30), both},
      {"Sydney repeated hour, first", sydney, at(2024, 4, 7, 2, 30), at(2024, 4, 6, 15, 30), both},
      {"Sydney repeated hour, second", sydney, at(2024, 4, 7, 2, 30), at(2024, 4, 6, 16, 30), utc_to_local},
      {"Sydney after standard starts", sydney, at(2024, 4, 7, 3, 30), at(2024, 4, 6, 17, 30), both},
      {"Sydney evening before daylight", sydney, at(2024, 10, 5, 20), at(2024, 10, 5, 10), both},
      {"Sydney before daylight", sydney, at(2024, 10, 6, 1, 30), at(2024, 10, 5, 15, 30), both},
      {"Sydney skipped hour", sydney, at(2024, 10, 6, 2, 30), at(2024, 10, 5, 15, 30), local_to_utc},
      {"Sydney after daylight starts", sydney, at(2024, 10, 6, 3, 30), at(2024, 10, 5, 16, 30), both},
      // 02:00 at UTC-3:30 turns 03:00 at UTC-2:30 on 10 March 2024, and back on 3 November.
      {"Newfoundland before daylight", newfoundland, at(2024, 3, 10, 1, 30), at(2024, 3, 10, 5), both},
      {"Newfoundland skipped hour", newfoundland, at(2024, 3, 10, 2, 30), at(2024, 3, 10, 5), local_to_utc},
      {"Newfoundland after daylight starts", newfoundland, at(2024, 3, 10, 3, 30), at(2024, 3, 10, 6), both},
      {"Newfoundland before standard", newfoundland, at(2024, 11, 3, 0, 30), at(2024, 11, 3, 3), both},
      {"Newfoundland repeated hour, first", newfoundland, at(2024, 11, 3, 1, 30), at(2024, 11, 3, 4), both},
      {"Newfoundland repeated hour, second", newfoundland, at(2024, 11, 3, 1, 30), at(2024, 11, 3, 5),
       utc_to_local},
      {"Newfoundland after standard starts", newfoundland, at(2024, 11, 3, 2, 30), at(2024, 11, 3, 6), both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hostenv::win32::set_time_zone(c.zone);
    // The Newfoundland rows check that offsets need not be whole hours: 01:30 local at UTC-3:30 is
    // 05:00 UTC.
    if (c.way != utc_to_local) {
      EXPECT_EQ(LocalToUtc(utc(c.local)), utc(c.universal));
    }
    if (c.way != local_to_utc) {
      EXPECT_EQ(UtcToLocal(utc(c.universal)), utc(c.local));
    }
  }
}

// TransitionTime gives the tick count of a rule's change moment in the given year. Occurrence 5
// stands for the month's last such weekday, so the February 2024 rule lands on the 29th, a
// Thursday, while in 2023 it lands on the 23rd.
TEST_F(DatetimeTest, TransitionRules) {
  struct Case {
    int year;
    SYSTEMTIME rule;
    SYSTEMTIME expected;
  };
  const Case cases[] = {
      // The last Sunday of March 2024 is the month's last day.
      {2024, rule(3, 0, 5, 2), at(2024, 3, 31, 2)},
      {2023, rule(3, 0, 5, 2), at(2023, 3, 26, 2)},
      {2024, rule(2, 4, 5, 0), at(2024, 2, 29)},
      {2023, rule(2, 4, 5, 0), at(2023, 2, 23)},
      {2024, rule(3, 0, 2, 2), at(2024, 3, 10, 2)},
      {2024, rule(11, 0, 1, 2), at(2024, 11, 3, 2)},
      // September 2024 begins on a Sunday.
      {2024, rule(9, 0, 1, 3), at(2024, 9, 1, 3)},
      {2024, rule(9, 6, 4, 1), at(2024, 9, 28, 1)},
  };
  for (const auto& c : cases) {
    // Minute 30 is set on both sides to check that the rule's minutes carry into the result, not
    // only its hour.
    SYSTEMTIME rule_with_minutes = c.rule;
    rule_with_minutes.wMinute = 30;
    SYSTEMTIME expected = c.expected;
    expected.wMinute = 30;
    EXPECT_EQ(TransitionTime(c.year, rule_with_minutes), utc(expected))
        << c.year << ": month " << c.rule.wMonth << ", weekday " << c.rule.wDayOfWeek << ", occurrence " << c.rule.wDay;
  }
}

TEST_F(DatetimeTest, TheRulesOfEachYearApply) {
  // The zone's own rules serve every year except 2007, which is given daylight from the second
  // Sunday of March. So 20 March 2007 is in daylight (7200) while 20 March 2008, under the zone's
  // own rule, is not (3600).
  hostenv::win32::set_time_zone(central_europe);
  TIME_ZONE_INFORMATION year_2007 = central_europe;
  year_2007.DaylightDate = rule(3, 0, 2, 2);
  hostenv::win32::set_time_zone_rules_for_year(2007, year_2007);

  TIME_ZONE_INFORMATION rules{};
  EXPECT_EQ(GetYearTimeZoneInformation(2007, rules), 2);
  EXPECT_EQ(rules.DaylightDate.wDay, 2);
  EXPECT_EQ(LocalOffsetSeconds(utc(at(2007, 3, 20, 12))), 7200);
  EXPECT_EQ(LocalOffsetSeconds(utc(at(2008, 3, 20, 12))), 3600);

  // When the per-year query fails, the current rules serve every year.
  hostenv::win32::fail_time_query(TimeQuery::zone_for_year, ERROR_NOT_ENOUGH_MEMORY);
  hostenv::win32::set_system_time(utc(at(2024, 1, 10)));
  EXPECT_EQ(GetYearTimeZoneInformation(2007, rules), 1) << "GetTimeZoneInformation's answer passes";
  // 2007 now follows the current rules, under which 20 March is still standard time.
  EXPECT_EQ(LocalOffsetSeconds(utc(at(2007, 3, 20, 12))), 3600);
  EXPECT_EQ(LocalOffsetSeconds(utc(at(2007, 7, 1))), 7200);
}

TEST_F(DatetimeTest, AZoneWithoutDaylightRulesHasOnlyItsBias) {
  hostenv::win32::set_time_zone(zone(-330));
  TIME_ZONE_INFORMATION rules{};
  // A zone without daylight rules yields 0 here. GetBiasForYear returns the bias in minutes, and
  // daylight is both input and output: true asks for daylight to be considered, and on return it
  // says whether daylight applied.
  EXPECT_EQ(GetYearTimeZoneInformation(2024, rules), 0);
  bool daylight = true;
  EXPECT_EQ(GetBiasForYear(2024, utc(at(2024, 7, 1)), daylight, Clock::utc), -330);
  EXPECT_FALSE(daylight);

  hostenv::win32::set_time_zone(central_europe);
  daylight = false;
  // With false on input the standard bias of -60 comes back even in July. With true the daylight
  // bias of -120 is used and daylight stays true.
  EXPECT_EQ(GetBiasForYear(2024, utc(at(2024, 7, 1)), daylight, Clock::utc), -60) << "no daylight handling asked";
  daylight = true;
  EXPECT_EQ(GetBiasForYear(2024, utc(at(2024, 7, 1)), daylight, Clock::utc), -120);
  EXPECT_TRUE(daylight);
}

TEST_F(DatetimeTest, WithoutZoneRulesTheBiasComesFromTheClock) {
  hostenv::win32::set_time_zone(central_europe);
  hostenv::win32::set_system_time(utc(at(2024, 7, 1)));
  // With both zone queries failing only the clock is left: the bias is the gap between local and
  // system time now, -120 minutes on 1 July, and it is used for every moment, so mid-January also
  // reads +7200.
  hostenv::win32::fail_time_query(TimeQuery::zone_for_year, ERROR_NOT_ENOUGH_MEMORY);
  hostenv::win32::fail_time_query(TimeQuery::zone_information, ERROR_NOT_ENOUGH_MEMORY);
  TIME_ZONE_INFORMATION rules{};
  EXPECT_EQ(GetYearTimeZoneInformation(2024, rules), 0);
  EXPECT_EQ(rules.Bias, -120);
  EXPECT_EQ(LocalOffsetSeconds(utc(at(2024, 1, 15))), 7200) << "the bias of now serves every moment";

  // With local file time failing too no bias can be found: -1 is returned and the conversions
  // throw access_denied, the result that ERROR_ACCESS_DENIED becomes.
  hostenv::win32::fail_time_query(TimeQuery::local_file_time, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetYearTimeZoneInformation(2024, rules), -1);
  ExpectTimeSystemError([] { LocalOffsetSeconds(utc(at(2024, 1, 15))); }, qor::results::access_denied,
                        u"Cannot get timezone information");
  ExpectTimeSystemError([] { ToLocalSystemTime(utc(at(2024, 1, 15))); }, qor::results::access_denied,
                        u"Cannot get timezone information");
}

TEST_F(DatetimeTest, LocalSystemTimeOfNow) {
  hostenv::win32::set_time_zone(central_europe);
  hostenv::win32::set_system_time(utc(at(2024, 5, 17, 7, 4, 30, 500)));
  // Now returns the controlled system clock exactly, milliseconds included. The zone's two-hour
  // offset in May moves 07:04 UTC to 09:04 local.
  EXPECT_EQ(Now(), utc(at(2024, 5, 17, 7, 4, 30, 500)));
  const SYSTEMTIME local = ToLocalSystemTime(Now());
  EXPECT_EQ(local.wMonth, 5);
  EXPECT_EQ(local.wDay, 17);
  EXPECT_EQ(local.wHour, 9);
  EXPECT_EQ(local.wMinute, 4);
}

TEST_F(DatetimeTest, MidnightArithmetic) {
  hostenv::win32::set_system_time(utc(at(2024, 5, 17, 9, 4, 30, 500)));
  // TodayUtcAt adds its seconds to midnight of the clock's current UTC day without wrapping, so
  // 86400 reaches the next midnight. SecondsSinceMidnight drops the milliseconds: 09:04:30.500
  // gives 9*3600 + 4*60 + 30 = 32670.
  EXPECT_EQ(TodayUtcAt(0), utc(at(2024, 5, 17)));
  EXPECT_EQ(TodayUtcAt(3600 + 61), utc(at(2024, 5, 17, 1, 1, 1)));
  EXPECT_EQ(TodayUtcAt(86400), utc(at(2024, 5, 18)));
  EXPECT_EQ(SecondsSinceMidnight(utc(at(2024, 5, 17, 9, 4, 30, 500))), 9 * 3600 + 4 * 60 + 30);
  EXPECT_EQ(SecondsSinceMidnight(utc(at(2024, 5, 17))), 0);
}

TEST(LowestSetBitPosition, CountsFromOne) {
  using dremo_settings_compatibility::details::LowestSetBitPosition;
  // Positions count from one and 0 has none. The lowest set bit of 0x18 is bit 3 counting from
  // zero, so the result is 4; 0x80000000 gives 32.
  const std::pair<uint32_t, uint32_t> cases[] = {{0x40000000, 31}, {1, 1}, {0x18, 4}, {0, 0}, {0x80000000, 32}};
  for (const auto& [mask, position] : cases) EXPECT_EQ(LowestSetBitPosition(mask), position) << mask;
}

}  // namespace
