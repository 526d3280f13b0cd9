/*
 * Translates a compatibility Task::Schedule to and from the scheduler's schedule record.
 * ConvertToQorSchedule builds one main condition from the schedule type through ConditionFactory
 * and sets its delay window and flags. It then joins the network, extended, start-delay and
 * closing conditions after it in a composite with AppendToCompositeCondition, and adds a timeout
 * and the user data blob. ConvertFromQorSchedule takes the composite's first child as the main
 * condition and reads the other children back into flags and the start delay. ReadMainCondition
 * then picks the schedule type from the condition's id. Times cross between local seconds since
 * 1970 and UTC ticks, and delays between minutes or seconds and milliseconds.
 */
#include "qor_schedule_converter.h"

#include <limits>
#include <utility>

#include "qor/bit_position.h"
#include "qor/datetime.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"
#include "qor/scheduler/conditions.h"
#include "qor/text/format_spec.h"
#include "schedule_user_data.h"

namespace dremo_settings_compatibility::details {

namespace {

namespace ids = qor::scheduler::condition_ids;
namespace flags = qor::scheduler::condition_flags;
using qor::scheduler::Condition;

// The factory's failure reports its own source name; every other check reports this file's name,
// each with its own position.
constexpr const char factory_file[] = "include/components/compatibility_layer/qor_schedule_converter";
constexpr int32_t unknown_condition_id_line = 41;
constexpr const char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/qor_schedule_converter";
constexpr int32_t month_day_line = 258;
constexpr int32_t after_update_line = 263;
constexpr int32_t unknown_schedule_type_line = 267;
constexpr int32_t invalid_condition_line = 275;
constexpr int32_t delay_out_of_range_line = 281;
constexpr int32_t empty_composite_line = 340;
constexpr int32_t too_complex_line = 347;
constexpr int32_t started_up_delay_line = 362;
constexpr int32_t other_composite_line = 374;
constexpr int32_t once_without_start_line = 433;
constexpr int32_t unknown_condition_line = 461;

constexpr uint32_t milliseconds_per_minute = 60'000;
constexpr uint32_t milliseconds_per_second = 1'000;
constexpr uint32_t seconds_per_minute = 60;
constexpr uint32_t seconds_per_hour = 3'600;
constexpr uint32_t minutes_per_hour = 60;
constexpr uint32_t last_month_day = 31;
// A once condition whose start is 0 or this maximum has no start time and is refused when read.
constexpr uint64_t no_start = std::numeric_limits<uint64_t>::max();

// The type values of Task::Schedule::type. after_update is refused on write and never produced on
// read, and no_type makes an empty main condition.
enum ScheduleType : uint32_t {
  no_type = 0,
  every_minutes = 1,
  every_hours = 2,
  daily = 3,
  weekly = 4,
  once = 5,
  monthly = 6,
  after_start = 7,
  after_update = 8,
};

// Reinterprets the holder's object as T without checking its id. Callers choose T from the id they
// switched on or from a structure they have just created.
template <typename T>
T& As(const qor::any_struct_t& holder) {
  return *static_cast<T*>(holder.object());
}

// The structure's serialization id, which the switches and checks below compare against the
// condition ids.
uint32_t IdOf(const qor::any_struct_t& holder) noexcept { return holder.get_anyptr().serId; }

// Only ids::composite is accepted, as the main condition's wrapper; the other two kinds are
// refused wherever they appear when reading.
bool IsComposite(uint32_t id) noexcept {
  return id == ids::composite || id == ids::any_composite || id == ids::every_composite;
}

// Delays are 32-bit milliseconds in the scheduler: a value beyond them would wrap into a
// different schedule.
uint32_t DelayMilliseconds(uint64_t value) {
  if (value > std::numeric_limits<uint32_t>::max())
    throw qor::CheckFailedException(source_file, delay_out_of_range_line);
  return static_cast<uint32_t>(value);
}

// The schedule's times are local seconds since 1970 read as signed 32-bit values, so they end
// in January 2038 as the stored field does.
datetime_t UtcOf(uint32_t localSeconds) {
  return qor::datetime::LocalToUtc(qor::datetime::FromUnixTime(static_cast<int32_t>(localSeconds)));
}

// Converts to local time, then shifts the tick count's whole seconds to the 1970 epoch; the
// division drops any sub-second part.
uint32_t LocalSecondsOf(datetime_t utc) {
  const datetime_t local = qor::datetime::UtcToLocal(utc);
  return static_cast<uint32_t>(local.ticks / qor::datetime::ticks_per_second - qor::datetime::unix_epoch_seconds);
}

// For example, a local 09:30 on a date when the zone is one hour ahead of UTC gives 30600 seconds
// (08:30 UTC); the date itself is dropped.
uint32_t UtcTimeOfDay(uint32_t localSeconds) {
  return static_cast<uint32_t>(qor::datetime::SecondsSinceMidnight(UtcOf(localSeconds)));
}

// The calendar conditions keep only a time of day: they read back on today's date.
uint32_t LocalSecondsToday(uint32_t utcTimeOfDay) {
  return LocalSecondsOf(qor::datetime::TodayUtcAt(utcTimeOfDay));
}

// Builds the main condition for s.type, or leaves the holder empty for no_type, reading only the
// fields that type uses. For example, every_minutes with minutes 90 gives an interval of 5400
// seconds, and every_hours with hours 2 gives 7200.
qor::any_struct_t MakeMainCondition(const ConditionFactory& factory, const Task::Schedule& s) {
  qor::any_struct_t main;
  switch (s.type) {
    case no_type:
      break;
    case every_minutes:
    case every_hours: {
      main = factory.Create(ids::interval);
      auto& interval = As<qor::scheduler::IntervalCondition>(main);
      interval.start = static_cast<uint64_t>(UtcOf(s.firstRunTime).ticks);
      interval.seconds = s.type == every_minutes ? s.minutes * seconds_per_minute : s.hours * seconds_per_hour;
      break;
    }
    case daily: {
      main = factory.Create(ids::daily);
      auto& condition = As<qor::scheduler::DailyCondition>(main);
      condition.timeOfDay = UtcTimeOfDay(s.firstRunTime);
      condition.days = s.days;
      break;
    }
    case weekly: {
      main = factory.Create(ids::weekly);
      auto& condition = As<qor::scheduler::WeeklyCondition>(main);
      condition.timeOfDay = UtcTimeOfDay(s.firstRunTime);
      condition.weekDays = s.weekDays;
      break;
    }
    case once:
      main = factory.Create(ids::once);
      As<qor::scheduler::OnceCondition>(main).start = static_cast<uint64_t>(UtcOf(s.firstRunTime).ticks);
      break;
    case monthly: {
      // A day outside the month's would be stored as another day.
      if (s.days == 0 || s.days > last_month_day) throw qor::CheckFailedException(source_file, month_day_line);
      main = factory.Create(ids::monthly);
      auto& condition = As<qor::scheduler::MonthlyCondition>(main);
      condition.timeOfDay = UtcTimeOfDay(s.firstRunTime);
      // Day 1 sets bit 0 and day 31 sets bit 30; for example, days 5 gives 16. The compatibility
      // field holds a single day.
      condition.monthDays = 1u << (s.days - 1);
      break;
    }
    case after_start: {
      main = factory.Create(ids::started_up);
      auto& condition = As<Condition>(main);
      // A zero delay keeps the structure's default window. Otherwise both ends equal the delay (5
      // minutes gives 300000 ms), and the delayed flag is set either way.
      if (s.startDelay != 0) {
        condition.minimumDelay = DelayMilliseconds(uint64_t{s.startDelay} * milliseconds_per_minute);
        condition.maximumDelay = condition.minimumDelay;
      }
      condition.flags |= flags::delayed;
      break;
    }
    case after_update:
      throw qor::CheckFailedException(source_file, after_update_line)
          << "Task::ScheduleType::AfterUpdate condition is not supported";
    default:
      throw qor::CheckFailedException(source_file, unknown_schedule_type_line)
          << "Unknown type of codition: " << "0x" << qor::text::hex_value_t(s.type);
  }
  return main;
}

// Makes a condition that fires after a fixed delay: both ends of its window are `delay`
// milliseconds, and `bits` are added to its flags.
qor::any_struct_t MakeDelayedCondition(const ConditionFactory& factory, uint32_t id, uint32_t delay, uint32_t bits) {
  qor::any_struct_t holder = factory.Create(id);
  auto& condition = As<Condition>(holder);
  condition.minimumDelay = delay;
  condition.maximumDelay = delay;
  condition.flags |= bits;
  return holder;
}

// Reads the main condition into `s`; the caller has checked that it holds a structure.
void ReadMainCondition(const qor::any_struct_t& main, Task::Schedule& s) {
  // Each id sets the type and the fields that type uses; every other field of `s` keeps what the
  // caller left in it.
  switch (IdOf(main)) {
    case ids::interval: {
      const auto& interval = As<qor::scheduler::IntervalCondition>(main);
      const uint32_t minutes = interval.seconds / seconds_per_minute;
      // A whole number of hours reads as every_hours: 7200 seconds gives hours 2, and 5400 seconds
      // gives 90 minutes. So every_minutes 120 written earlier reads back as every_hours 2. Both
      // counts are cut to 16 bits.
      if (minutes % minutes_per_hour == 0) {
        s.type = every_hours;
        s.hours = static_cast<uint16_t>(interval.seconds / seconds_per_hour);
      } else {
        s.type = every_minutes;
        s.minutes = static_cast<uint16_t>(minutes);
      }
      s.firstRunTime = LocalSecondsOf(static_cast<int64_t>(interval.start));
      s.useTime = true;
      break;
    }
    case ids::monthly: {
      const auto& condition = As<qor::scheduler::MonthlyCondition>(main);
      s.type = monthly;
      s.firstRunTime = LocalSecondsToday(condition.timeOfDay);
      s.useTime = true;
      s.days = LowestSetBitPosition(condition.monthDays);
      break;
    }
    case ids::once: {
      const auto& condition = As<qor::scheduler::OnceCondition>(main);
      if (condition.start == 0 || condition.start == no_start)
        throw qor::CheckFailedException(source_file, once_without_start_line);
      s.type = once;
      s.firstRunTime = LocalSecondsOf(static_cast<int64_t>(condition.start));
      s.useTime = true;
      // A repeating once condition reads as an interval type. A repeat of up to 0xFFFF minutes
      // stays in minutes (5400000 ms gives 90); a longer one is given in whole hours.
      if ((condition.flags & flags::repeat) != 0) {
        const uint32_t seconds = condition.repeat / milliseconds_per_second;
        if (seconds / seconds_per_minute > 0xFFFF) {
          s.type = every_hours;
          s.hours = static_cast<uint16_t>(seconds / seconds_per_hour);
        } else {
          s.type = every_minutes;
          s.minutes = static_cast<uint16_t>(seconds / seconds_per_minute);
        }
      }
      break;
    }
    case ids::weekly: {
      const auto& condition = As<qor::scheduler::WeeklyCondition>(main);
      s.type = weekly;
      s.firstRunTime = LocalSecondsToday(condition.timeOfDay);
      s.weekDays = condition.weekDays;
      s.useTime = true;
      break;
    }
    case ids::started_up:
      s.type = after_start;
      // Only the window's lower end gives the delay, in whole minutes; a partial minute is
      // dropped.
      s.startDelay = As<Condition>(main).minimumDelay / milliseconds_per_minute;
      break;
    case ids::daily: {
      const auto& condition = As<qor::scheduler::DailyCondition>(main);
      s.type = daily;
      s.firstRunTime = LocalSecondsToday(condition.timeOfDay);
      s.every = 0;
      s.days = condition.days;
      s.useTime = true;
      break;
    }
    default:
      throw qor::CheckFailedException(source_file, unknown_condition_line)
          << "Unknown type of condition: " << IdOf(main);
  }
}

}  // namespace

ConditionFactory::ConditionFactory(qor::objptr_t<qor::IMetaInfoProvider> provider,
                                   qor::objptr_t<qor::IAllocator> allocator)
    : provider_(std::move(provider)), allocator_(std::move(allocator)) {}

ConditionFactory ConditionFactory::FromLocator(qor::IServiceLocator* locator) {
  return ConditionFactory(qor::GetRequiredInterface<qor::IMetaInfoProvider>(locator),
                          qor::GetRequiredInterface<qor::IAllocator>(locator));
}

// Every structure made here is a default structure built from the found descriptor in the
// factory's own allocator.
qor::any_struct_t ConditionFactory::Create(uint32_t conditionId) const {
  const qor::StructDescriptor* descriptor = nullptr;
  // A provider that answers success without a descriptor does not know the id either.
  const qor::result_t found = qor::NullAsNotFound(provider_->FindDescriptor(conditionId, &descriptor), descriptor);
  if (qor::failed(found)) throw qor::CheckResultFailedException(factory_file, unknown_condition_id_line, found);
  return qor::any_struct_t(descriptor, allocator_.get());
}

qor::any_struct_t AppendToCompositeCondition(const ConditionFactory& factory, qor::any_struct_t current,
                                             qor::any_struct_t added) {
  // Only ids::composite is extended in place; an any or every composite is wrapped like a plain
  // condition. After the swap, the old `current` goes after the composite's existing children.
  if (IdOf(added) == ids::composite) std::swap(current, added);
  if (IdOf(current) == ids::composite) {
    As<qor::scheduler::CompositeCondition>(current).children.push_back(added);
    return current;
  }
  qor::any_struct_t composite = factory.Create(ids::composite);
  auto& children = As<qor::scheduler::CompositeCondition>(composite).children;
  children.push_back(current);
  children.push_back(added);
  return composite;
}

// Flags and the delay window are set through As<Condition> while `main` is still the bare main
// condition, before any wrapping turns it into a composite.
qor::scheduler::Schedule ConvertToQorSchedule(qor::IServiceLocator* locator, const ConditionFactory& factory,
                                              const Task::Schedule& s) {
  qor::scheduler::Schedule record;
  qor::any_struct_t main = MakeMainCondition(factory, s);
  // Conditions and the state are added only for an enabled schedule with a type. With mode 0, the
  // bare main condition is still stored, but the state is not set here.
  if (s.mode != 0 && s.type != no_type) {
    if (main.empty()) throw qor::CheckFailedException(source_file, invalid_condition_line) << "condition is invalid";
    auto& condition = As<Condition>(main);
    if (s.raiseIfSkipped) condition.flags |= flags::delayed | flags::raise_if_skipped;
    // The start delta widens the window: an after_start delay of 5 minutes with a delta of 30
    // seconds gives 300000 to 330000 ms, and 30 is read back.
    if (s.startDelta != 0)
      condition.maximumDelay =
          DelayMilliseconds(uint64_t{condition.maximumDelay} + uint64_t{s.startDelta} * milliseconds_per_second);
    if (s.needInternet) main = AppendToCompositeCondition(factory, std::move(main), factory.Create(ids::network));
    if ((s.extScheduleFlags & 1u) != 0)
      main = AppendToCompositeCondition(factory, std::move(main), factory.Create(ids::extended));
    // after_start already carries its delay in the main condition, so only other types get a
    // separate started_up child.
    if (s.startDelay != 0 && s.type != after_start) {
      const uint32_t delay = DelayMilliseconds(uint64_t{s.startDelay} * milliseconds_per_minute);
      main = AppendToCompositeCondition(
          factory, std::move(main),
          MakeDelayedCondition(factory, ids::started_up, delay, flags::delayed | flags::raise_if_skipped));
    }
    // The closing condition always ends the chain. So an enabled schedule with a type is stored as
    // a composite whose first child is the main condition.
    main = AppendToCompositeCondition(factory, std::move(main), factory.Create(ids::closing));
    record.state = 1;
  }
  if (!main.empty()) record.mainCondition = std::move(main);
  // A working timeout sets the state even with mode 0. Both timeout values carry it, and only
  // value4 is read back.
  if (s.workingTimeout != 0) {
    record.state = 1;
    qor::any_struct_t timeout = factory.Create(ids::timeout);
    auto& value = As<qor::scheduler::Timeout>(timeout);
    value.value4 = s.workingTimeout;
    value.value8 = s.workingTimeout;
    record.timeout = std::move(timeout);
  }
  record.userData = ScheduleUserDataToBlob(locator, s.userData);
  return record;
}

// The record's state bit becomes mode, and the window's width in whole seconds becomes startDelta.
Task::Schedule ConvertFromQorSchedule(qor::IServiceLocator* locator, const qor::scheduler::Schedule& record) {
  Task::Schedule s;
  bool needInternet = false;
  const qor::any_struct_t* main = &record.mainCondition;
  const uint32_t mainId = IdOf(record.mainCondition);
  // Children other than network, extended and a later started_up, such as closing, are passed
  // over.
  if (mainId == ids::composite) {
    const auto& children = As<qor::scheduler::CompositeCondition>(record.mainCondition).children;
    if (children.empty()) throw qor::CheckFailedException(source_file, empty_composite_line);
    bool first = true;
    for (const qor::any_struct_t& child : children) {
      const uint32_t childId = IdOf(child);
      if (IsComposite(childId)) {
        throw qor::CheckFailedException(source_file, too_complex_line) << "Condition is too complex";
      } else if (childId == ids::network) {
        needInternet = true;
      } else if (childId == ids::extended) {
        s.extScheduleFlags |= 1u;
      } else if (childId == ids::started_up && !first) {
        // The first child is the main condition, whose window also holds the start delta.
        const auto& condition = As<Condition>(child);
        if (condition.minimumDelay != condition.maximumDelay)
          throw qor::CheckFailedException(source_file, started_up_delay_line)
              << "Unexpected StartedUp condition's delay";
        s.startDelay = condition.minimumDelay / milliseconds_per_minute;
      }
      first = false;
    }
    // The main condition must be the first child, the place where ConvertToQorSchedule puts it.
    main = &children[0];
  } else if (IsComposite(mainId)) {
    throw qor::CheckFailedException(source_file, other_composite_line);
  }

  // A holder with neither object nor descriptor means there is no main condition, and `s` keeps
  // its defaults except for user data and timeout. A descriptor without an object is refused.
  if (main->object() != nullptr || main->descriptor() != nullptr) {
    if (main->object() == nullptr)
      throw qor::CheckFailedException(source_file, unknown_condition_line)
          << "Unknown type of condition: " << IdOf(*main);
    ReadMainCondition(*main, s);
    const auto& condition = As<Condition>(*main);
    s.mode = record.state & 1u;
    s.startDelta = (condition.maximumDelay - condition.minimumDelay) / milliseconds_per_second;
    s.raiseIfSkipped = (condition.flags & flags::raise_if_skipped) != 0;
    s.needInternet = needInternet;
  }
  s.userData = ScheduleUserDataFromBlob(locator, record.userData);
  // The timeout is read only when the record holds a timeout structure.
  if (IdOf(record.timeout) == ids::timeout && !record.timeout.empty())
    s.workingTimeout = As<qor::scheduler::Timeout>(record.timeout).value4;
  return s;
}

}  // namespace dremo_settings_compatibility::details
