#pragma once

#include <cstdint>

#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace qor::scheduler {

// The framework scheduler's schedule record: when a task runs, as a tree of condition
// structures. Copies are deep and throw std::bad_alloc when memory runs out; moves take
// everything over.
struct Schedule {
  // Bit 0 is the schedule's mode.
  uint32_t state = 1;
  any_struct_t mainCondition;
  any_struct_t holder16;
  any_struct_t timeout;
  any_struct_t holder40;
  uint32_t word52 = 3;
  uint32_t word56 = 2;
  uint32_t word60 = 2;
  string16_t text64;
  string16_t text96;
  // The schedule's user data as JSON text.
  blob_t userData;
};

}  // namespace qor::scheduler
