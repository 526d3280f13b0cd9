#include "qor/types/vector.h"

#include <gtest/gtest.h>

#include "qor/types/string.h"

namespace {

TEST(Vector, GrowsToFourThenTwiceTheSize) {
  qor::vector_t<uint32_t> v;
  EXPECT_EQ(v.data(), nullptr);
  v.push_back(1);
  EXPECT_EQ(v.capacity(), 4u);
  for (uint32_t i = 2; i <= 5; ++i) v.push_back(i);
  EXPECT_EQ(v.capacity(), 8u);
  EXPECT_EQ(v.size(), 5u);
  EXPECT_EQ(v[4], 5u);
}

TEST(Vector, KeepsStringElementsAcrossGrowth) {
  qor::vector_t<qor::string8_t> v;
  for (int i = 0; i < 9; ++i) v.push_back(qor::string8_t("a text long enough for the heap"));
  v.insert(v.begin(), v[3]);
  ASSERT_EQ(v.size(), 10u);
  for (const auto& s : v) EXPECT_EQ(s, "a text long enough for the heap");
}

}  // namespace
