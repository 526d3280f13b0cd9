/*
 * Tests ExpandEnvironmentStringsW against variables set with setenv, covering the rule for the
 * room it needs and failure injection through fail_calls.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

#include "hostenv/win32_call_controls.h"

namespace {

using namespace hostenv::win32;

std::u16string expand(const char16_t* text) {
  // The count returned includes the terminating null, so the buffer is sized to it, and the null
  // is checked and then dropped.
  const DWORD needed = ExpandEnvironmentStringsW(text, nullptr, 0);
  std::u16string buffer(needed, u'#');
  EXPECT_EQ(ExpandEnvironmentStringsW(text, buffer.data(), needed), needed);
  EXPECT_EQ(buffer.back(), u'\0');
  buffer.pop_back();
  return buffer;
}

TEST(ExpandEnvironmentStrings, ReplacesSetVariablesWithoutRegardToCase) {
  setenv("HOSTENV_TEST_ONE", "1", 1);
  setenv("HOSTENV_TEST_TWO", "two\xC3\xA9", 1);
  unsetenv("HOSTENV_TEST_UNSET");
  struct Case {
    const char16_t* text;
    const char16_t* expanded;
  };
  // An unmatched name keeps its percent signs. In the fourth row, the second '%' ends the unset
  // name and is left in place, while "%HOSTENV_TEST_ONE%" becomes "1". A lone or doubled '%' stays
  // as it is.
  const Case cases[] = {
      {u"%HOSTENV_TEST_ONE%", u"1"},
      {u"a%hostenv_test_one%b%HOSTENV_TEST_TWO%c", u"a1btwo\u00E9c"},
      {u"%HOSTENV_TEST_UNSET%", u"%HOSTENV_TEST_UNSET%"},
      {u"%HOSTENV_TEST_UNSET%HOSTENV_TEST_ONE%", u"%HOSTENV_TEST_UNSET1"},
      {u"50%", u"50%"},
      {u"%%", u"%%"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.expanded);
}

TEST(ExpandEnvironmentStrings, AnswersTheRoomNeededWhenTheBufferIsShort) {
  setenv("HOSTENV_TEST_ONE", "1", 1);
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  // "ab1" plus its null needs 4 units; a 3-unit buffer gets 4 back and is left untouched.
  EXPECT_EQ(ExpandEnvironmentStringsW(u"ab%HOSTENV_TEST_ONE%", buffer, 3), 4u);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(ExpandEnvironmentStringsW(u"ab%HOSTENV_TEST_ONE%", buffer, 4), 4u);
  EXPECT_EQ(std::u16string(buffer), u"ab1");
}

TEST(ExpandEnvironmentStrings, FailsChosenCalls) {
  fail_calls("ExpandEnvironmentStringsW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ExpandEnvironmentStringsW(u"x", nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // Clears the armed failure so that later tests see real calls.
  reset_calls();
}

}  // namespace
