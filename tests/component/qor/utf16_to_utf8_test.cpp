/*
 * Checks conversion between UTF-16 and UTF-8 in qor::text, and the locale-dependent narrowing of
 * to_narrow_locale. Each row gives the units and the exact bytes expected. A surrogate pair in
 * order becomes one four-byte sequence, while a surrogate without its partner, or one in the wrong
 * order, is encoded by itself as three bytes. utf16_to_utf8_length must agree with the bytes
 * produced, and a failed allocation comes back as a result code rather than an exception.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostenv/win32_controls.h"
#include "qor/text/conversion.h"
#include "scoped_locale.h"

namespace {

using namespace qor::text;
using qor::string16_t;
using qor::string8_t;

string16_t Units(const std::u16string& units) { return string16_t(units.data(), units.size()); }
std::string Bytes(const string8_t& s) { return std::string(s.data(), s.size()); }

TEST(Utf16ToUtf8, JoinsPairsAndEncodesEveryOtherUnitByItself) {
  struct Row {
    std::u16string units;
    std::string bytes;
  };
  const Row rows[] = {
      {u"", ""},
      {{0x41, 0x7F}, "A\x7F"},
      {{0x80, 0x7FF}, "\xC2\x80\xDF\xBF"},
      {{0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {{0xD800}, "\xED\xA0\x80"},
      {{0xDC00, u'a'}, "\xED\xB0\x80" "a"},
      {{0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
      {{0xD83D, u'x', 0xDE00}, "\xED\xA0\xBDx\xED\xB8\x80"},
      {{0, u'z'}, std::string("\0z", 2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    const string16_t text = Units(row.units);
    // Starting from "previous" shows that the conversion replaces the target's content rather than
    // appending to it.
    string8_t out("previous");
    ASSERT_EQ(Utf16ToUtf8(text, out), 0);
    EXPECT_EQ(Bytes(out), row.bytes);
    // The 99 must be overwritten, with 0 for the empty row.
    uint32_t length = 99;
    ASSERT_EQ(utf16_to_utf8_length(text.data(), text.data() + text.size(), length), 0);
    EXPECT_EQ(length, row.bytes.size());
  }
}

TEST(Utf16ToUtf8, SupplementaryCharactersRoundTripWithUtf8ToUtf16) {
  const std::string smiley = "\xF0\x9F\x98\x80";
  string16_t units;
  ASSERT_EQ(Utf8ToUtf16(smiley.data(), 4, units), 0);
  EXPECT_EQ(std::u16string(units.data(), units.size()), (std::u16string{0xD83D, 0xDE00}));
  string8_t back;
  ASSERT_EQ(Utf16ToUtf8(units, back), 0);
  EXPECT_EQ(Bytes(back), smiley);

  // A continuation byte is taken by its low six bits without being checked.
  ASSERT_EQ(Utf8ToUtf16("\xC3\x41", 2, units), 0);
  // 0xC3 contributes 0x03 and 0x41 its low six bits, 0x01, so the unit is (0x03 << 6) | 0x01 =
  // 0xC1.
  EXPECT_EQ(std::u16string(units.data(), units.size()), std::u16string(1, 0xC1));
}

TEST(Utf16ToUtf8, AnswersOutOfMemoryWhenTheTargetCannotGrow) {
  // Long enough that the target needs a heap block, and that block's allocation is the one made to
  // fail.
  const string16_t text(u"a text longer than the inline buffer of the target");
  string8_t out;
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(Utf16ToUtf8(text, out), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
}

TEST(ToNarrowLocale, AppendsTheLocaleFormOfEachCodePoint) {
  const std::u16string units = {u'h', 0xE9, 0, 0xD83D, 0xDE00, u'!'};
  {
    // In a UTF-8 locale, é becomes two bytes and the pair one four-byte character, appended after
    // the existing "> ". The zero unit is kept as a byte.
    scoped_locale utf8("C.UTF-8");
    string8_t out("> ");
    ASSERT_EQ(to_narrow_locale(units.data(), uint32_t(units.size()), out), 0);
    EXPECT_EQ(Bytes(out), std::string("> h\xC3\xA9\0\xF0\x9F\x98\x80!", 11));
  }
  // The C locale has no narrow form for é or the emoji, so they are dropped, while h, the zero and
  // ! remain.
  scoped_locale c("C");
  string8_t out;
  ASSERT_EQ(to_narrow_locale(units.data(), uint32_t(units.size()), out), 0);
  EXPECT_EQ(Bytes(out), std::string("h\0!", 3)) << "characters the locale lacks add nothing";
}

}  // namespace
