#include <gtest/gtest.h>

#include <string>

#include "failure_reason.h"

namespace {

// A settings-layer refusal whose reason says memory ran out is the host's failure, not the
// policy's; only a reason that ends with the code's text says so, not one that merely names it.
TEST(OutOfMemoryReason, IsAFailedAllocationOrEndsWithTheCodeOfMemoryThatRanOut) {
  const struct {
    const char* reason;
    bool outOfMemory;
  } rows[] = {
      {"std::bad_alloc", true},
      {"bad alloc", true},
      {"Can't convert the settings: 0x80000041 (Out of memory)", true},
      {"0x80000041 (Out of memory)", true},
      {"0x80000041 (Out of memory) was answered, then the value was refused", false},
      {"Unsupported value \"99\" for conversion", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsOutOfMemoryReason(row.reason), row.outOfMemory) << row.reason;
}

}  // namespace
