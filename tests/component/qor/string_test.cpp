#include "qor/types/string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::string16_t;
using qor::string8_t;

TEST(String, FifteenNarrowCharactersStayInlineAndTheSixteenthDoublesTheCapacity) {
  string8_t s("abcdefghijklmno");
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.capacity(), 15u);
  s.push_back('p');
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.capacity(), 30u);
  EXPECT_EQ(s, "abcdefghijklmnop");
  EXPECT_EQ(s.c_str()[16], '\0');
}

TEST(String, AppendingItsOwnTextWhileReallocatingDoublesIt) {
  string8_t s("0123456789");
  s.append(s);
  EXPECT_EQ(s, "01234567890123456789");
  s.append(s.data() + 5, 10);
  EXPECT_EQ(s, "012345678901234567895678901234");
}

}  // namespace
