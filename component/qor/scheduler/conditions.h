#pragma once

// The framework scheduler's condition structures: when a task may start. Each is created
// through the host's metainfo provider by its structure id and held in a structure holder;
// the layouts are the host's, the fields below are what the system reads and writes.
#include <cstdint>

#include "qor/any_struct.h"
#include "qor/types/vector.h"

namespace qor::scheduler {

namespace condition_ids {
inline constexpr uint32_t composite = 0xd49ffb0au;
inline constexpr uint32_t interval = 0x714a749cu;
inline constexpr uint32_t daily = 0xe993e438u;
inline constexpr uint32_t weekly = 0xdbde94b3u;
inline constexpr uint32_t monthly = 0x844bc241u;
inline constexpr uint32_t once = 0x99ce1a0cu;
inline constexpr uint32_t started_up = 0xe33cb101u;
inline constexpr uint32_t network = 0x4ebf1554u;
inline constexpr uint32_t extended = 0xd4d29b2au;
inline constexpr uint32_t closing = 0xc965e7d3u;
// Composites of other kinds, which the system never builds.
inline constexpr uint32_t any_composite = 0xa123e9e0u;
inline constexpr uint32_t every_composite = 0xdb6f9d12u;
// Not a condition: the task's working timeout, held in the schedule's timeout holder.
inline constexpr uint32_t timeout = 0x8d3ea652u;
}  // namespace condition_ids

namespace condition_flags {
inline constexpr uint32_t delayed = 0x2;
inline constexpr uint32_t raise_if_skipped = 0x4;
inline constexpr uint32_t repeat = 0x8;
}  // namespace condition_flags

// The start of every condition: flags and the window of delays in milliseconds.
struct Condition {
  uint32_t flags = 0;
  uint32_t minimumDelay = 0;
  uint32_t maximumDelay = 0;
};

// All of its children must hold; the first is the schedule's main condition.
struct CompositeCondition : Condition {
  types::vector_t<any_struct_t> children;
};

struct IntervalCondition : Condition {
  uint32_t reserved12 = 0;
  uint32_t reserved16 = 0;
  uint32_t reserved20 = 0;
  // FILETIME ticks, UTC.
  uint64_t start = 0;
  uint32_t seconds = 0;
};

// The time of day of the calendar conditions is in seconds after midnight, UTC.
struct DailyCondition : Condition {
  uint32_t reserved12 = 0;
  uint32_t reserved16 = 0;
  uint32_t days = 0;
  uint32_t timeOfDay = 0;
};

struct WeeklyCondition : Condition {
  uint32_t reserved12 = 0;
  uint32_t reserved16 = 0;
  uint8_t weekDays = 0;
  uint32_t timeOfDay = 0;
};

struct MonthlyCondition : Condition {
  uint32_t reserved12 = 0;
  uint32_t reserved16 = 0;
  // Bit d-1 for day d.
  uint32_t monthDays = 0;
  uint32_t timeOfDay = 0;
};

struct OnceCondition : Condition {
  // Milliseconds; valid with the repeat flag.
  uint32_t repeat = 0;
  uint32_t reserved16 = 0;
  uint32_t reserved20 = 0;
  // FILETIME ticks, UTC.
  uint64_t start = 0;
};

struct StartedUpCondition : Condition {};
struct NetworkCondition : Condition {};
struct ExtendedCondition : Condition {};
struct ClosingCondition : Condition {};

// Both values hold the timeout.
struct Timeout {
  uint32_t reserved0 = 0;
  uint32_t value4 = 0;
  uint32_t value8 = 0;
};

}  // namespace qor::scheduler
