/*
 * Checks QorResultToTollenError against a table. Some qor results map to different tollen codes,
 * and several distinct results can share one code. Every other listed value, success codes
 * included, passes through unchanged.
 */
#include "qor/tollen_result.h"

#include <gtest/gtest.h>

namespace {

struct Mapping {
  uint32_t result;
  uint32_t tollen_error;
};

TEST(QorResultToTollenError, MapsTheCodesTheOlderFrameworkKnowsAndPassesTheRest) {
  const Mapping cases[] = {
      {1, 3},
      {0x80000046, 0x80000046},
      {0x8000004C, 0x800000C5},
      {0x80010102, 0x800000C5},
      {0x80010103, 0x800000C5},
      {0x8000006B, 0x800000C2},
      {0x80010105, 0x800000D1},
      // unchanged
      {0, 0},
      {2, 2},
      {3, 3},
      {0x80000041, 0x80000041},
      {0x80010104, 0x80010104},
      {0x80070002, 0x80070002},
      {0xA07F0001, 0xA07F0001},
      {0x800000C5, 0x800000C5},
  };
  for (const auto& [result, tollen_error] : cases) {
    // Tags any failure with the input value in hex.
    SCOPED_TRACE(testing::Message() << "result 0x" << std::hex << result);
    EXPECT_EQ(tq_qor::QorResultToTollenError(static_cast<qor::result_t>(result)),
              static_cast<tq_qor::tollen_error_t>(tollen_error));
  }
}

}  // namespace
