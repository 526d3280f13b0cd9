#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "hostenv/win32_controls.h"
#include "tollenhost/root_object.h"

// A live root of the older framework for the structures under test; every block the test
// took from the process heap must be back when it ends.
class TollenTest : public testing::Test {
 protected:
  void TearDown() override {
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before_);
  }

  int64_t heap_blocks_before_ = hostenv::win32::heap_live_blocks();
  tollenhost::RootObject root_;
};

inline std::u16string Text(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }
