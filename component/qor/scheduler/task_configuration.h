#pragma once

#include <cstdint>

#include "qor/scheduler/schedule.h"

namespace qor::scheduler {

// A scheduler task's configuration as a task answers it and a configuration modifier edits
// it; only the schedule is read or written by the system.
struct TaskConfiguration {
  uint32_t word0 = 0;
  uint32_t word4 = 0;
  uint32_t word8 = 3;
  Schedule schedule;
  uint32_t flags0 = 1;
  uint32_t flags1 = 1;
};

// The request code that selects the schedule of a configuration.
inline constexpr uint32_t schedule_request = 8;

}  // namespace qor::scheduler
