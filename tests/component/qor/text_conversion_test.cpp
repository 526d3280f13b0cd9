/*
 * Tests the qor text helpers that convert between code points, UTF-8, UTF-16, the current locale's
 * multibyte form and wide strings. The code-point primitives are checked first: sequence lengths,
 * encode and decode, and the surrogate split. Next come the UTF-8 decoder step and the iterator
 * built on it. Last come the string-level converters, which either replace bad input with U+FFFD
 * or answer invalid_argument and leave the target untouched. Locale-dependent cases run inside
 * scoped_locale, and out-of-memory cases arm hostenv's heap_fail_nth_allocation and disarm it with
 * 0 before the test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/text/code_point.h"
#include "qor/text/conversion.h"
#include "qor/text/utf8_to_utf16_iterator.h"
#include "scoped_locale.h"

namespace {

using namespace qor::text;
using qor::string16_t;

// Copies by data and size, so an inner zero unit is kept, and the result is a type gtest can
// compare and print.
std::u16string units(const string16_t& s) { return std::u16string(s.data(), s.size()); }

TEST(CodePoint, Utf8LengthsAndEncodings) {
  struct row {
    uint32_t code_point;
    std::string bytes;
  };
  // Each row pairs a code point with its expected UTF-8 bytes. The empty string marks 0x110000,
  // past U+10FFFF, for which both the length and the encoder answer 0. 0xD800 is encoded like any
  // other three-byte value, so this layer does not refuse surrogates.
  const row rows[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
  };
  for (const row& r : rows) {
    // Four bytes is the longest sequence, and the buffer is zeroed so the 0x110000 row compares an
    // empty string.
    char out[4] = {};
    EXPECT_EQ(utf8_sequence_length(r.code_point), r.bytes.size()) << std::hex << r.code_point;
    // ASSERT here because the next line reads r.bytes.size() bytes of out, which only means
    // something once the encoder agreed on that count.
    ASSERT_EQ(utf8_encode(r.code_point, out), r.bytes.size()) << std::hex << r.code_point;
    EXPECT_EQ(std::string(out, r.bytes.size()), r.bytes) << std::hex << r.code_point;
  }
}

TEST(CodePoint, Utf16PairsAndLoneSurrogates) {
  const char16_t pair[] = {0xD83D, 0xDE00};
  // Worked pair: 0x1F600 − 0x10000 = 0xF600, high = 0xD800 + (0xF600 >> 10) = 0xD83D, low = 0xDC00
  // + (0xF600 & 0x3FF) = 0xDE00.
  EXPECT_EQ(utf16_decode(pair, pair + 2).code_point, 0x1F600u);
  EXPECT_EQ(utf16_decode(pair, pair + 2).length, 2u);
  // A high surrogate at the end, or before anything but a low one, stands alone.
  EXPECT_EQ(utf16_decode(pair, pair + 1).code_point, 0xD83Du);
  EXPECT_EQ(utf16_decode(pair, pair + 1).length, 1u);
  const char16_t high_high[] = {0xD800, 0xD800};
  // Only the first of two high surrogates is consumed, so the second stays for the next call.
  EXPECT_EQ(utf16_decode(high_high, high_high + 2).length, 1u);
  // A lone low surrogate decodes as its own value instead of a replacement.
  EXPECT_EQ(utf16_decode(pair + 1, pair + 2).code_point, 0xDE00u);

  const utf16_units_t smiley = utf16_encode(0x1F600);
  ASSERT_EQ(smiley.count, 2u);
  EXPECT_EQ(smiley.units[0], 0xD83D);
  EXPECT_EQ(smiley.units[1], 0xDE00);
  // U+FFFF is the last single-unit value, and 0x110000 has no UTF-16 form, so its count is 0.
  EXPECT_EQ(utf16_encode(0xFFFF).count, 1u);
  EXPECT_EQ(utf16_encode(0x110000).count, 0u);

  // A BMP value is flagged single and comes back unchanged in high.
  EXPECT_EQ(surrogates(0x41).single, 1u);
  EXPECT_EQ(surrogates(0x41).high, 0x41u);
  EXPECT_EQ(surrogates(0x10FFFF).high, 0xDBFFu);
  EXPECT_EQ(surrogates(0x10FFFF).low, 0xDFFFu);
}

TEST(Utf8DecoderStep, DecodesOrReplacesEachSequence) {
  struct row {
    std::string bytes;
    uint32_t code_point;
    size_t consumed;
  };
  // consumed is how far the step moves position. A stray continuation or an invalid lead byte
  // costs one byte, while an overlong, broken or truncated sequence is skipped whole and replaced
  // once.
  const row rows[] = {
      {"A", 0x41, 1},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      // The continuation bytes are only checked together: 0x28 | 0xA1 = 0xA9.
      {"\xE2\x28\xA1", 0x2A21, 3},
      {"\x80", 0xFFFD, 1},
      {"\xBF\x41", 0xFFFD, 1},
      {"\xF8\x88\x80\x80\x80", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
      {"\xC0\x80", 0xFFFD, 2},
      {"\xE0\x80\xAF", 0xFFFD, 3},
      {"\xC3\x28", 0xFFFD, 2},
      {"\xE2\x82", 0xFFFD, 2},
      {"\xF0\x9F\x98", 0xFFFD, 3},
      // Surrogates and values beyond U+10FFFF pass this step.
      {"\xED\xA0\x80", 0xD800, 3},
      {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4},
  };
  for (const row& r : rows) {
    // position is advanced by the step, and its distance from the start gives consumed.
    const char* position = r.bytes.data();
    EXPECT_EQ(detail::utf8_decode_step(position, r.bytes.data() + r.bytes.size()), r.code_point) << r.bytes;
    EXPECT_EQ(size_t(position - r.bytes.data()), r.consumed) << r.bytes;
  }
}

TEST(Utf8ToUtf16Iterator, YieldsUnitsWithPairsAndReplacements) {
  // Each bad part yields exactly one U+FFFD, the stray continuation and the truncated tail alike,
  // and the four-byte character yields a pair.
  const std::string bytes = "a\xF0\x9F\x98\x80\x80\xE2\x82";
  std::u16string out(detail::utf8_to_utf16_iterator(bytes.data(), bytes.data() + bytes.size()),
                     detail::utf8_to_utf16_iterator());
  EXPECT_EQ(out, (std::u16string{u'a', 0xD83D, 0xDE00, 0xFFFD, 0xFFFD}));

  const std::string empty;
  // A default-constructed iterator is the end sentinel, and an empty range already equals it.
  EXPECT_TRUE(detail::utf8_to_utf16_iterator(empty.data(), empty.data()) == detail::utf8_to_utf16_iterator());
}

TEST(Utf8ToUtf16String, ConvertsLenientlyByTheTextsLength) {
  struct row {
    std::string bytes;
    std::u16string units;
  };
  // Lenient: a lead byte with nothing after it becomes U+FFFD instead of failing the call.
  const row rows[] = {
      {"", u""},
      {"Scan_Objects", u"Scan_Objects"},
      {"ab\xC3", {u'a', u'b', 0xFFFD}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      // The length bounds the text, an inner 0 byte included.
      {std::string("a\0b", 3), {u'a', 0, u'b'}},
  };
  for (const row& r : rows) {
    // Built from data and size, so the inner-zero row keeps its third byte.
    const string16_t converted = qor::text::utf8_to_utf16_string(qor::string8_t(r.bytes.data(), r.bytes.size()));
    EXPECT_EQ(units(converted), r.units) << r.bytes;
  }
}

TEST(Utf8ToUtf16, ConvertsWholeOrAnswersInvalidArgumentWithoutWriting) {
  // The target starts non-empty to show that success replaces its content rather than appending to
  // it.
  string16_t out(u"keep");
  const std::string smiley = "\xF0\x9F\x98\x80";
  ASSERT_EQ(Utf8ToUtf16(smiley.data(), 4, out), 0);
  EXPECT_EQ(units(out), (std::u16string{0xD83D, 0xDE00}));

  // Overlong forms and unchecked continuation bytes are taken as decoded.
  ASSERT_EQ(Utf8ToUtf16("\xC0\x80z", 3, out), 0);
  EXPECT_EQ(units(out), (std::u16string{0, u'z'}));

  // Unlike utf8_to_utf16_string, this form refuses bad input outright, and each of these inputs
  // must leave the target exactly as it was.
  for (const std::string bad : {"\xF4\x90\x80\x80", "\x80", "ab\xE2\x82", "\xF8\x80\x80\x80\x80"}) {
    string16_t untouched(u"keep");
    EXPECT_EQ(Utf8ToUtf16(bad.data(), uint32_t(bad.size()), untouched), qor::results::invalid_argument) << bad;
    EXPECT_EQ(untouched, u"keep");
  }
}

TEST(Utf8ToUtf16, AnswersOutOfMemoryWhenTheTargetCannotGrow) {
  string16_t out;
  const std::string text(40, 'x');
  // Arms the first heap allocation to fail while the 40-byte text is converted, then disarms it
  // with 0.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(Utf8ToUtf16(text.data(), uint32_t(text.size()), out), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
}

TEST(LocaleConversion, SingleCharactersFollowTheCurrentLocale) {
  {
    // In C.UTF-8, U+00E9 takes two bytes. Its lead byte alone gives length 0, meaning incomplete.
    scoped_locale utf8("C.UTF-8");
    const char e_acute[] = "\xC3\xA9";
    EXPECT_EQ(locale_to_code_point(e_acute, e_acute + 2).code_point, 0xE9u);
    EXPECT_EQ(locale_to_code_point(e_acute, e_acute + 2).length, 2u);
    EXPECT_EQ(locale_to_code_point(e_acute, e_acute + 1).length, 0u);
    char bytes[locale_char_max];
    // U+20AC takes three bytes in this locale, and a surrogate has no locale form, so it gives 0.
    EXPECT_EQ(code_point_to_locale(0x20AC, bytes), 3u);
    EXPECT_EQ(code_point_to_locale(0xD800, bytes), 0u);
  }
  // In the C locale a zero byte is a one-byte character of value 0, and a byte above 0x7F has no
  // mapping.
  scoped_locale c("C");
  const char zero[] = "\0a";
  EXPECT_EQ(locale_to_code_point(zero, zero + 2).length, 1u);
  EXPECT_EQ(locale_to_code_point(zero, zero + 2).code_point, 0u);
  const char high[] = "\xE9";
  EXPECT_EQ(locale_to_code_point(high, high + 1).length, 0u);
  // bytes[0] starts as 'x', so the check below proves that a 0 byte was written.
  char bytes[locale_char_max] = {'x'};
  EXPECT_EQ(code_point_to_locale(0, bytes), 1u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(code_point_to_locale(0xE9, bytes), 0u);
}

TEST(MultibyteToUtf16, ConvertsTheRangeInTheCurrentLocale) {
  scoped_locale utf8("C.UTF-8");
  // The explicit length 8 keeps the inner zero byte, which converts to a 0 unit.
  const std::string text("h\xC3\xA9\0\xF0\x9F\x98\x80", 8);
  string16_t out(u"previous text");
  ASSERT_EQ(multibyte_to_utf16(text.data(), text.data() + text.size(), out), 0);
  EXPECT_EQ(units(out), (std::u16string{u'h', 0xE9, 0, 0xD83D, 0xDE00}));

  string16_t untouched(u"keep");
  const std::string truncated = "ab\xC3";
  // A truncated tail is refused with invalid_argument, and the target keeps its old text.
  EXPECT_EQ(multibyte_to_utf16(truncated.data(), truncated.data() + 3, untouched), qor::results::invalid_argument);
  EXPECT_EQ(untouched, u"keep");

  char16_t room[3];
  // Three units of room, but the full text needs five units, so the call answers out_of_memory.
  utf16_buffer_t small{room, 3};
  EXPECT_EQ(multibyte_to_utf16(text.data(), text.data() + text.size(), small), qor::results::out_of_memory);
  utf16_buffer_t enough{room, 3};
  // The first three bytes give two units, 'h' and U+00E9, and size reports that count.
  ASSERT_EQ(multibyte_to_utf16(text.data(), text.data() + 3, enough), 0);
  EXPECT_EQ(enough.size, 2u);
  EXPECT_EQ(room[1], 0xE9);

  qor::detail::small_u16string_t compact;
  ASSERT_EQ(multibyte_to_utf16(text.data(), text.data() + text.size(), compact), 0);
  EXPECT_EQ(compact.view(), (std::u16string{u'h', 0xE9, 0, 0xD83D, 0xDE00}));
  // The compact string follows the same refusal rule as string16_t.
  EXPECT_EQ(multibyte_to_utf16(truncated.data(), truncated.data() + 3, compact), qor::results::invalid_argument);

  const std::string long_text(40, 'y');
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(multibyte_to_utf16(long_text.data(), long_text.data() + 40, out), qor::results::out_of_memory);
  // Re-armed before the second call, so the compact target also meets a failing first allocation.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(multibyte_to_utf16(long_text.data(), long_text.data() + 40, compact), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
  // Neither the refusal nor the failed allocation changed compact: it still holds the five units
  // from the successful call.
  EXPECT_EQ(compact.size(), 5u);
}

TEST(MultibyteToUtf16, ThrowingFormMapsFailuresToStandardExceptions) {
  scoped_locale c("C");
  // The throwing form gives an empty string for null, std::bad_cast for a byte with no C-locale
  // mapping, and std::bad_alloc when allocation fails.
  EXPECT_EQ(from_multibyte(nullptr), u"");
  EXPECT_EQ(from_multibyte("plain"), u"plain");
  EXPECT_THROW(from_multibyte("caf\xE9"), std::bad_cast);
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(from_multibyte("a text longer than seven units"), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
}

TEST(FromWstring, WritesCodePointsAboveTheBmpAsPairs) {
  // A wide character above U+FFFF is written as a surrogate pair, and 0x110000 has no UTF-16 form,
  // so it throws std::bad_cast.
  EXPECT_EQ(units(from_wstring(L"a\U0001F600z")), (std::u16string{u'a', 0xD83D, 0xDE00, u'z'}));
  EXPECT_EQ(from_wstring(L""), u"");
  EXPECT_THROW(from_wstring(std::wstring(1, wchar_t(0x110000))), std::bad_cast);
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(from_wstring(L"a text longer than seven units"), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
}

TEST(Utf16ToLocale, StopsAtTheFirstUnitWithoutAOneByteForm) {
  scoped_locale c("C");
  std::string out;
  const char16_t text[] = {u'a', u'b', 0xE9, u'c'};
  // The callback gets one byte per unit. U+00E9 has no C-locale byte, so conversion returns 2
  // there and never reaches 'c'.
  EXPECT_EQ(utf16_units_to_locale(text, 4, [&](char b) { out += b; }), 2u);
  EXPECT_EQ(out, "ab");
}

}  // namespace
