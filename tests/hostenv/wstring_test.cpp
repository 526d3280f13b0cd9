/*
 * Tests the host's UTF-16 string routines: wcstoul16 parsing, wcscpy_s bounds checks and _wcsicmp.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

namespace {

TEST(WideStrings, ParseUnsignedNumbersAt32Bits) {
  struct Case {
    const char16_t* text;
    int base;
    ULONG value;
    size_t consumed;
    int error;
  };
  // Leading space and a sign are skipped, "-1" wraps to 0xFFFFFFFF, overflow stops there with
  // ERANGE while consuming every digit, no digits leaves end at the start, base 0 reads "0x" as
  // hex and a leading 0 as octal (017 is 15), and "0xg" consumes only the 0.
  const Case cases[] = {
      {u"42", 10, 42, 2, 0},
      {u"  \t+17x", 10, 17, 6, 0},
      {u"-1", 10, 0xFFFFFFFFu, 2, 0},
      {u"4294967295", 10, 0xFFFFFFFFu, 10, 0},
      {u"4294967296", 10, 0xFFFFFFFFu, 10, ERANGE},
      {u"99999999999999999999", 10, 0xFFFFFFFFu, 20, ERANGE},
      {u"abc", 10, 0, 0, 0},
      {u"", 10, 0, 0, 0},
      {u" -", 10, 0, 0, 0},
      {u"0x1F", 0, 31, 4, 0},
      {u"0x1F", 16, 31, 4, 0},
      {u"017", 0, 15, 3, 0},
      {u"0xg", 16, 0, 1, 0},
  };
  for (const auto& c : cases) {
    char16_t* end = nullptr;
    // errno is cleared first so a case expecting 0 sees no leftover from the one before.
    errno = 0;
    EXPECT_EQ(wcstoul16(c.text, &end, c.base), c.value) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << std::string(c.text, c.text + wcslen(c.text));
    EXPECT_EQ(errno, c.error) << std::string(c.text, c.text + wcslen(c.text));
  }
}

TEST(WideStrings, CopyOnlyWhatFitsWithItsTerminator) {
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(wcscpy_s(buffer, 4, u"abc"), 0);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // "abcd" needs five units with its terminator, one more than fits, so the copy fails and clears
  // the first unit.
  EXPECT_EQ(wcscpy_s(buffer, 4, u"abcd"), ERANGE);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(wcscpy_s(buffer, 4, nullptr), EINVAL);
  EXPECT_EQ(wcscpy_s(buffer, 0, u"a"), EINVAL);
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
  EXPECT_EQ(wcslen(u"abc"), 3u);
}

TEST(WideStrings, CompareWithoutRegardToAsciiCase) {
  EXPECT_EQ(_wcsicmp(u"HKEY_Current_User", u"hkey_current_user"), 0);
  // 'c' sorts before 'e', and a prefix sorts before its longer text.
  EXPECT_LT(_wcsicmp(u"HKCU", u"hkey_current_user"), 0);
  EXPECT_GT(_wcsicmp(u"b", u"A"), 0);
  EXPECT_LT(_wcsicmp(u"ab", u"ABC"), 0);
}

}  // namespace
