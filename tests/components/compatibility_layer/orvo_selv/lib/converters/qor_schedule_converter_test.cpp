/*
 * Tests conversion between Task::Schedule and qor::scheduler::Schedule: ToQor builds condition
 * objects through a ConditionFactory taken from the services, and FromQor reads them back into a
 * schedule. The fixture supplies a counting allocator, sets a Central European time zone and a
 * fixed summer clock, and requires every allocated condition to be freed by TearDown. Active
 * schedules become a composite of the main condition, any extra ones and a closing condition,
 * while inactive ones get a plain main condition. Further cases cover intervals, delays, timeouts,
 * daylight-time changes, and the schedules and records that each direction refuses.
 */
#include "converters/qor_schedule_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostenv/win32_time_controls.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/allocator.h"
#include "qor/scheduler/conditions.h"
#include "qorhost/allocator.h"
#include "task_conversion_fixture.h"
#include "time_zones.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace ids = qor::scheduler::condition_ids;
using dsc::Task::Schedule;
using qor::scheduler::Condition;

constexpr char converter_file[] = "components/compatibility_layer/orvo_selv/lib/converters/qor_schedule_converter";

// Local seconds since 1970 of a wall-clock time, as the schedule holds them.
uint32_t LocalSeconds(const SYSTEMTIME& time) {
  // The SYSTEMTIME is taken as a wall-clock reading with no zone adjustment, so the result is
  // local time. Dividing by 10'000'000 turns 100-ns FILETIME ticks into seconds, and subtracting
  // 11'644'473'600 moves the origin from 1601 to 1970.
  FILETIME file_time{};
  SystemTimeToFileTime(&time, &file_time);
  return static_cast<uint32_t>(test_time::ticks(file_time) / 10'000'000 - 11'644'473'600);
}

// UTC moments are kept in FILETIME ticks, the unit in which the scheduler's start fields are
// compared and the clock is set.
uint64_t UtcTicks(const SYSTEMTIME& time) {
  FILETIME file_time{};
  SystemTimeToFileTime(&time, &file_time);
  return test_time::ticks(file_time);
}

// Stays all default (thrown false) when the call returns normally; the tests assert on thrown
// before checking the other fields.
struct Failure {
  bool thrown = false;
  std::string file;
  int32_t line = 0;
  std::u16string message;
  qor::result_t result = 0;
};

template <typename Call>
Failure FailureOf(Call&& call) {
  Failure failure;
  try {
    call();
  } catch (const qor::Exception& e) {
    // A null file becomes "" so that std::string construction never sees a null pointer.
    failure = {true, e.file() != nullptr ? e.file() : "", e.line(), std::u16string(e.message().data(), e.message().size()),
               e.result()};
  }
  return failure;
}

// The serId tells which kind of condition a holder has and is compared with the ids:: constants.
uint32_t IdOf(const qor::any_struct_t& holder) { return holder.get_anyptr().serId; }

template <typename T>
T& As(const qor::any_struct_t& holder) {
  // An unchecked cast; each test first asserts IdOf or the child list before using As on a
  // condition.
  return *static_cast<T*>(holder.object());
}

std::vector<uint32_t> ChildIds(const qor::any_struct_t& holder) {
  std::vector<uint32_t> found;
  for (const qor::any_struct_t& child : As<qor::scheduler::CompositeCondition>(holder).children)
    found.push_back(IdOf(child));
  return found;
}

// Central European time with its daylight saving, and the clock stopped on a summer day.
class QorScheduleConversion : public TaskConversionTest {
 protected:
  // The allocator must be in the locator before any Factory call, and the zone and clock are
  // process-wide, which is why the destructor resets them.
  QorScheduleConversion() {
    locator_->provide(qor::IAllocator::iid, allocator_.get());
    hostenv::win32::set_time_zone(test_time::central_europe);
    hostenv::win32::set_system_time(UtcTicks(test_time::at(2026, 7, 15, 12, 0)));
  }
  ~QorScheduleConversion() override { hostenv::win32::reset_time_controls(); }

  // Records are locals inside test bodies and are destroyed before TearDown, so any block still
  // live here was never freed.
  void TearDown() override { EXPECT_EQ(allocator_->live_blocks(), 0); }

  dsc::details::ConditionFactory Factory() { return dsc::details::ConditionFactory::FromLocator(services()); }
  qor::scheduler::Schedule ToQor(const Schedule& schedule) {
    return dsc::details::ConvertToQorSchedule(services(), Factory(), schedule);
  }
  Schedule FromQor(const qor::scheduler::Schedule& record) {
    return dsc::details::ConvertFromQorSchedule(services(), record);
  }
  qor::any_struct_t Make(uint32_t id) { return Factory().Create(id); }

  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

// Mode 1 is what makes ToQor wrap the main condition in a composite that ends with the closing
// condition.
Schedule Active(uint32_t type) {
  Schedule schedule;
  schedule.mode = 1;
  schedule.type = type;
  return schedule;
}

TEST_F(QorScheduleConversion, IntervalsGoBySecondsAndReadBackInWholeHoursWhenTheyCan) {
  const uint32_t first = LocalSeconds(test_time::at(2026, 1, 10, 8, 30));
  const struct {
    uint32_t type;
    uint16_t minutes, hours;
    uint32_t seconds;
    uint32_t backType;
    uint16_t backMinutes, backHours;
  } cases[] = {
      {1, 90, 0, 5400, 1, 90, 0},
      {2, 0, 2, 7200, 2, 0, 2},
      {1, 120, 0, 7200, 2, 0, 2},
      // Under a minute is no whole minute: the reader takes it for zero hours.
      {1, 0, 0, 0, 2, 0, 0},
  };
  // 90 minutes gives 5400 s and 2 hours gives 7200 s; 7200 s is a whole number of hours, so it
  // reads back as type 2 with hours 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    Schedule schedule = Active(c.type);
    schedule.minutes = c.minutes;
    schedule.hours = c.hours;
    schedule.firstRunTime = first;
    const qor::scheduler::Schedule record = ToQor(schedule);
    // An active interval is written as a composite of the interval followed by closing.
    ASSERT_EQ(ChildIds(record.mainCondition), (std::vector<uint32_t>{ids::interval, ids::closing}));
    const auto& interval = As<qor::scheduler::IntervalCondition>(
        As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0]);
    EXPECT_EQ(interval.seconds, c.seconds);
    // 08:30 in winter is 07:30 UTC.
    EXPECT_EQ(interval.start, UtcTicks(test_time::at(2026, 1, 10, 7, 30)));

    const Schedule back = FromQor(record);
    EXPECT_EQ(back.type, c.backType);
    EXPECT_EQ(back.minutes, c.backMinutes);
    EXPECT_EQ(back.hours, c.backHours);
    // The interval keeps its full winter date, so firstRunTime comes back exactly, unlike the
    // calendar conditions below.
    EXPECT_EQ(back.firstRunTime, first);
    EXPECT_TRUE(back.useTime);
    EXPECT_EQ(back.mode, 1u);
  }
}

// Extra conditions are placed after the main one in a fixed order: network, extended, started_up,
// then closing.
TEST_F(QorScheduleConversion, ConditionsJoinTheMainOneInAComposite) {
  const struct {
    const char* name;
    void (*fill)(Schedule&);
    std::vector<uint32_t> children;
  } cases[] = {
      {"network", [](Schedule& s) { s.needInternet = true; }, {ids::daily, ids::network, ids::closing}},
      {"extended", [](Schedule& s) { s.extScheduleFlags = 3; }, {ids::daily, ids::extended, ids::closing}},
      {"delay", [](Schedule& s) { s.startDelay = 4; }, {ids::daily, ids::started_up, ids::closing}},
      {"all",
       [](Schedule& s) {
         s.needInternet = true;
         s.extScheduleFlags = 1;
         s.startDelay = 4;
       },
       {ids::daily, ids::network, ids::extended, ids::started_up, ids::closing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Schedule schedule = Active(3);
    schedule.days = 2;
    schedule.firstRunTime = LocalSeconds(test_time::at(2026, 7, 1, 6, 0));
    c.fill(schedule);
    const qor::scheduler::Schedule record = ToQor(schedule);
    // The state is 1 for each of these cases.
    EXPECT_EQ(record.state, 1u);
    ASSERT_EQ(ChildIds(record.mainCondition), c.children);

    const Schedule back = FromQor(record);
    EXPECT_EQ(back.type, 3u);
    EXPECT_EQ(back.days, 2u);
    EXPECT_EQ(back.needInternet, schedule.needInternet);
    // Only the low bit of extScheduleFlags survives, so 3 reads back as 1.
    EXPECT_EQ(back.extScheduleFlags, schedule.extScheduleFlags & 1u);
    EXPECT_EQ(back.startDelay, schedule.startDelay);
  }
}

TEST_F(QorScheduleConversion, AfterStartKeepsItsDelayAndNowAlsoItsDelta) {
  for (const uint32_t delta : {0u, 10u}) {
    SCOPED_TRACE(delta);
    Schedule schedule = Active(7);
    schedule.startDelay = 5;
    schedule.startDelta = delta;
    schedule.raiseIfSkipped = true;
    const qor::scheduler::Schedule record = ToQor(schedule);
    ASSERT_EQ(ChildIds(record.mainCondition), (std::vector<uint32_t>{ids::started_up, ids::closing}));
    const auto& main = As<Condition>(As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0]);
    // startDelay counts minutes, 5 × 60'000 = 300'000 ms, and the maximum adds startDelta seconds:
    // 300'000 + 10 × 1000.
    EXPECT_EQ(main.minimumDelay, 300'000u);
    EXPECT_EQ(main.maximumDelay, 300'000u + delta * 1000);
    EXPECT_EQ(main.flags, 0x6u);

    const Schedule back = FromQor(record);
    EXPECT_EQ(back.type, 7u);
    EXPECT_EQ(back.startDelay, 5u);
    EXPECT_EQ(back.startDelta, delta);
    EXPECT_TRUE(back.raiseIfSkipped);
    // Type 7 has no time of day, so useTime reads back false.
    EXPECT_FALSE(back.useTime);
  }
}

// Mode 0 still gives state 1, but no composite is built, so the network condition is dropped and
// needInternet reads back false.
TEST_F(QorScheduleConversion, AnInactiveScheduleStillHasStateOneAndAPlainMainCondition) {
  Schedule schedule;
  schedule.mode = 0;
  schedule.type = 4;
  schedule.weekDays = 0x15;
  schedule.needInternet = true;
  schedule.firstRunTime = LocalSeconds(test_time::at(2026, 2, 2, 22, 15));
  const qor::scheduler::Schedule record = ToQor(schedule);
  EXPECT_EQ(record.state, 1u);
  ASSERT_EQ(IdOf(record.mainCondition), ids::weekly);
  EXPECT_EQ(As<qor::scheduler::WeeklyCondition>(record.mainCondition).weekDays, 0x15);
  // 22:15 local in winter is UTC+1, so the stored time of day is 21:15 UTC: (21 × 60 + 15) × 60 =
  // 76'500 s.
  EXPECT_EQ(As<qor::scheduler::WeeklyCondition>(record.mainCondition).timeOfDay, (21 * 60 + 15) * 60u);

  const Schedule back = FromQor(record);
  // A record written from an inactive schedule still reads back with mode 1.
  EXPECT_EQ(back.mode, 1u);
  EXPECT_EQ(back.type, 4u);
  EXPECT_FALSE(back.needInternet);
}

TEST_F(QorScheduleConversion, CalendarConditionsReadBackOnTodayAtTheStoredTimeOfDay) {
  // Written in winter at 08:30 local (07:30 UTC); read in summer, when 07:30 UTC is 09:30 local.
  const uint32_t winter_morning = LocalSeconds(test_time::at(2026, 1, 10, 8, 30));
  const uint32_t today = LocalSeconds(test_time::at(2026, 7, 15, 9, 30));
  const struct {
    uint32_t type;
    uint32_t id;
  } cases[] = {{3, ids::daily}, {4, ids::weekly}, {6, ids::monthly}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Schedule schedule = Active(c.type);
    schedule.firstRunTime = winter_morning;
    // days and weekDays are both set so that each calendar type finds the field it reads.
    schedule.days = 31;
    schedule.weekDays = 0x41;
    const qor::scheduler::Schedule record = ToQor(schedule);
    const qor::any_struct_t& main = As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0];
    ASSERT_EQ(IdOf(main), c.id);
    const Schedule back = FromQor(record);
    EXPECT_EQ(back.type, c.type);
    // Calendar conditions keep only a time of day, so the date read back is the fixture clock's
    // day.
    EXPECT_EQ(back.firstRunTime, today);
    EXPECT_TRUE(back.useTime);
    // Day 31 is the last accepted day of the month; 0 and 32 are refused further down.
    if (c.id == ids::monthly) {
      EXPECT_EQ(As<qor::scheduler::MonthlyCondition>(main).monthDays, 0x40000000u);
      EXPECT_EQ(back.days, 31u);
    }
  }
}

TEST_F(QorScheduleConversion, OnceStartsAtItsLocalTimeAndTheTimeoutTravelsAlong) {
  Schedule schedule = Active(5);
  schedule.firstRunTime = 0;
  schedule.workingTimeout = 3600;
  const qor::scheduler::Schedule record = ToQor(schedule);
  const qor::any_struct_t& main = As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0];
  ASSERT_EQ(IdOf(main), ids::once);
  // Midnight local on 1970-01-01 is 23:00 UTC the day before.
  EXPECT_EQ(As<qor::scheduler::OnceCondition>(main).start, UtcTicks(test_time::at(1969, 12, 31, 23, 0)));
  ASSERT_EQ(IdOf(record.timeout), ids::timeout);
  // The timeout's value4 and value8 both hold the 3600 given as workingTimeout.
  EXPECT_EQ(As<qor::scheduler::Timeout>(record.timeout).value4, 3600u);
  EXPECT_EQ(As<qor::scheduler::Timeout>(record.timeout).value8, 3600u);

  const Schedule back = FromQor(record);
  EXPECT_EQ(back.type, 5u);
  EXPECT_EQ(back.firstRunTime, 0u);
  EXPECT_EQ(back.workingTimeout, 3600u);
}

// A start on the local clock near a change of daylight saving time: the scheduler gets the
// UTC moment of that wall-clock time, and the schedule reads back as written.
TEST_F(QorScheduleConversion, AStartNearAChangeOfDaylightTimeRoundTrips) {
  const struct {
    const char* name;
    const TIME_ZONE_INFORMATION& zone;
    SYSTEMTIME local;
    SYSTEMTIME utc;
  } cases[] = {
      {"Sydney, the Saturday evening before the change", test_time::sydney, test_time::at(2024, 10, 5, 20),
       test_time::at(2024, 10, 5, 10)},
      {"Sydney, after the change", test_time::sydney, test_time::at(2024, 10, 6, 3, 30),
       test_time::at(2024, 10, 5, 16, 30)},
      {"Europe, before the change", test_time::central_europe, test_time::at(2024, 3, 31, 1, 30),
       test_time::at(2024, 3, 31, 0, 30)},
      {"Europe, after the change", test_time::central_europe, test_time::at(2024, 3, 31, 3, 30),
       test_time::at(2024, 3, 31, 1, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The zone changes per case; the fixture's destructor restores it afterwards.
    hostenv::win32::set_time_zone(c.zone);
    Schedule schedule = Active(5);
    schedule.firstRunTime = LocalSeconds(c.local);
    const qor::scheduler::Schedule record = ToQor(schedule);
    const qor::any_struct_t& main = As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0];
    ASSERT_EQ(IdOf(main), ids::once);
    // Sydney at 20:00 under UTC+10 is 10:00 UTC, and at 03:30 under UTC+11 is 16:30 the previous
    // day. Europe at 01:30 under UTC+1 is 00:30, and at 03:30 under UTC+2 is 01:30.
    EXPECT_EQ(As<qor::scheduler::OnceCondition>(main).start, UtcTicks(c.utc));
    EXPECT_EQ(FromQor(record).firstRunTime, LocalSeconds(c.local));
  }
}

// A weekly scan set for Saturday 20:00 in Sydney, the day before the change, read back that
// Saturday: the time of day the scheduler keeps is 10:00 UTC, which is 20:00 local again.
TEST_F(QorScheduleConversion, AWeeklyTimeOfDayBeforeAChangeReadsBackUnmoved) {
  hostenv::win32::set_time_zone(test_time::sydney);
  // 01:00 UTC is 11:00 Saturday in Sydney, so the read takes place on the same day as the stored
  // time.
  hostenv::win32::set_system_time(UtcTicks(test_time::at(2024, 10, 5, 1)));
  Schedule schedule = Active(4);
  schedule.firstRunTime = LocalSeconds(test_time::at(2024, 10, 5, 20));
  schedule.weekDays = 0x40;
  const qor::scheduler::Schedule record = ToQor(schedule);
  const qor::any_struct_t& main = As<qor::scheduler::CompositeCondition>(record.mainCondition).children[0];
  ASSERT_EQ(IdOf(main), ids::weekly);
  const Schedule back = FromQor(record);
  EXPECT_EQ(back.firstRunTime, LocalSeconds(test_time::at(2024, 10, 5, 20)));
  EXPECT_EQ(back.weekDays, 0x40);
}

TEST_F(QorScheduleConversion, ARepeatingOnceReadsAsAnInterval) {
  const struct {
    uint32_t repeat;
    uint32_t type;
    uint16_t minutes, hours;
  } cases[] = {{90 * 60'000, 1, 90, 0}, {0x10000u * 60'000, 2, 0, 1092}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeat);
    qor::scheduler::Schedule record;
    record.mainCondition = Make(ids::once);
    auto& once = As<qor::scheduler::OnceCondition>(record.mainCondition);
    once.start = UtcTicks(test_time::at(2026, 3, 1, 10, 0));
    // A bare once condition with flags 0x8 and a repeat period is read back as an interval
    // schedule.
    once.flags = 0x8;
    once.repeat = c.repeat;
    const Schedule back = FromQor(record);
    EXPECT_EQ(back.type, c.type);
    EXPECT_EQ(back.minutes, c.minutes);
    EXPECT_EQ(back.hours, c.hours);
  }
}

// Each expected line is the converter check that refuses the case. The day must be 1 to 31, and
// the delay in ms (minutes × 60'000 plus delta × 1000) must fit in 32 bits for any schedule type.
TEST_F(QorScheduleConversion, SchedulesTheSchedulerCannotHoldAreRefused) {
  const struct {
    const char* name;
    Schedule schedule;
    int32_t line;
    std::u16string message;
  } cases[] = {
      {"after update", Active(8), 263, u"Task::ScheduleType::AfterUpdate condition is not supported"},
      {"unknown type", Active(9), 267, u"Unknown type of codition: 0x9"},
      {"unknown type, inactive", Schedule{0, 0x1f}, 267, u"Unknown type of codition: 0x1f"},
      {"month day 0", [] { Schedule s = Active(6); s.days = 0; return s; }(), 258, u""},
      {"month day 32", [] { Schedule s = Active(6); s.days = 32; return s; }(), 258, u""},
      {"start delay", [] { Schedule s = Active(7); s.startDelay = 71583; return s; }(), 281, u""},
      {"start delay of another type",
       [] { Schedule s = Active(3); s.startDelay = 71583; return s; }(), 281, u""},
      {"start delta", [] { Schedule s = Active(3); s.startDelta = 4294968; return s; }(), 281, u""},
      {"delay plus delta",
       [] { Schedule s = Active(7); s.startDelay = 71582; s.startDelta = 48; return s; }(), 281, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure = FailureOf([&] { ToQor(c.schedule); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, converter_file);
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.message, c.message);
  }
  // The largest values that fit still convert.
  Schedule largest = Active(7);
  largest.startDelay = 71582;
  largest.startDelta = 47;
  EXPECT_EQ(FromQor(ToQor(largest)).startDelta, 47u);
}

TEST_F(QorScheduleConversion, RecordsThatNoScheduleDescribesAreRefused) {
  // Builds a composite main condition with one fresh child for each id, in the order given.
  const auto composite_of = [&](std::vector<uint32_t> children) {
    qor::scheduler::Schedule record;
    record.mainCondition = Make(ids::composite);
    for (const uint32_t id : children)
      As<qor::scheduler::CompositeCondition>(record.mainCondition).children.push_back(Make(id));
    return record;
  };
  const auto plain = [&](uint32_t id) {
    qor::scheduler::Schedule record;
    record.mainCondition = Make(id);
    return record;
  };
  qor::scheduler::Schedule unequal = composite_of({ids::daily, ids::started_up});
  // A started_up whose maximumDelay is 1000 beside a daily main is refused with the delay message.
  As<Condition>(As<qor::scheduler::CompositeCondition>(unequal.mainCondition).children[1]).maximumDelay = 1000;
  qor::scheduler::Schedule once_never = plain(ids::once);
  qor::scheduler::Schedule once_unset = plain(ids::once);
  // A once start of 0 and one of all ones are both refused at the same check.
  As<qor::scheduler::OnceCondition>(once_unset.mainCondition).start = ~uint64_t{0};

  const struct {
    const char* name;
    const qor::scheduler::Schedule& record;
    int32_t line;
    std::u16string message;
  } cases[] = {
      {"no children", composite_of({}), 340, u""},
      {"nested composite", composite_of({ids::daily, ids::any_composite}), 347, u"Condition is too complex"},
      {"unequal delays", unequal, 362, u"Unexpected StartedUp condition's delay"},
      {"other composite", plain(ids::every_composite), 374, u""},
      {"once at 0", once_never, 433, u""},
      {"once at all ones", once_unset, 433, u""},
      {"network alone", plain(ids::network), 461, u"Unknown type of condition: 1321145684"},
      {"timeout as condition", plain(ids::timeout), 461, u"Unknown type of condition: 2369693266"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure = FailureOf([&] { FromQor(c.record); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.file, converter_file);
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.message, c.message);
  }
}

// An empty record reads as an all-zero schedule, and an all-zero schedule writes no main
// condition.
TEST_F(QorScheduleConversion, AnEmptyRecordReadsAsAnAllZeroSchedule) {
  const Schedule back = FromQor(qor::scheduler::Schedule{});
  EXPECT_EQ(back.mode, 0u);
  EXPECT_EQ(back.type, 0u);
  EXPECT_EQ(back.workingTimeout, 0u);
  EXPECT_EQ(ToQor(Schedule{}).mainCondition.descriptor(), nullptr);
}

// Appending to a plain condition makes a composite. When the second argument is already a
// composite, the first is added after its children, so closing ends up last.
TEST_F(QorScheduleConversion, AppendingKeepsOneCompositeWhicheverSideHoldsIt) {
  const auto factory = Factory();
  qor::any_struct_t composite =
      dsc::details::AppendToCompositeCondition(factory, Make(ids::daily), Make(ids::network));
  EXPECT_EQ(ChildIds(composite), (std::vector<uint32_t>{ids::daily, ids::network}));
  composite = dsc::details::AppendToCompositeCondition(factory, Make(ids::closing), std::move(composite));
  EXPECT_EQ(ChildIds(composite), (std::vector<uint32_t>{ids::daily, ids::network, ids::closing}));
}

TEST_F(QorScheduleConversion, AConditionTheProviderLacksFailsWithItsResult) {
  // With the provider failing, factory creation throws from the header, and its result carries
  // not_found.
  provider_->fail(qor::results::not_found);
  const Failure failure = FailureOf([&] { ToQor(Active(3)); });
  // The provider is reset before any ASSERT can leave the test early.
  provider_->fail(qor::results::ok);
  ASSERT_TRUE(failure.thrown);
  EXPECT_EQ(failure.file, "include/components/compatibility_layer/qor_schedule_converter");
  EXPECT_EQ(failure.line, 41);
  EXPECT_EQ(failure.result, qor::results::not_found);
}

}  // namespace
