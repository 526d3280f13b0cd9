/*
 * Tests format_to and string_writer_t, which format unsigned, signed, 64-bit and text values under
 * a format_spec_t and append them to narrow, compact or UTF-16 strings. One shared table is
 * written into all three string kinds, and each must append the same characters and return the
 * same count. Further tests cover 64-bit values, text crossing between character widths, fills
 * that have no single-unit form, and the writer's stream operators, with locale-sensitive paths
 * run under scoped_locale.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <variant>

#include "qor/text/format.h"
#include "qor/text/string_writer.h"
#include "scoped_locale.h"

namespace {

using namespace qor::text;
using qor::string16_t;
using qor::string8_t;

// Takes its arguments in width, base, align, fill, show_base order and places them in the
// aggregate's own order, where precision is third. In the table, align 1 pads on the left, −1 on
// the right, and 0 between the prefix and the digits; precision −1 means no limit.
format_spec_t spec(int32_t width, uint32_t base, int32_t align, uint32_t fill, bool show_base, int32_t precision = -1) {
  return format_spec_t{width, base, precision, align, fill, show_base};
}

// Widening byte by byte is enough because every expected string is ASCII.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct format_case {
  format_spec_t spec;
  // A variant, so one table holds unsigned, signed and C-string cases, and std::visit picks the
  // matching format_to overload.
  std::variant<uint32_t, int32_t, const char*> value;
  std::string expected;
};

// Every case is written into a narrow, a compact and a UTF-16 string, which must agree.
const format_case format_cases[] = {
    {spec(6, 16, 0, '0', true), 255u, "0x00ff"},
    {spec(6, 16, 1, ' ', true), 255u, "  0xff"},
    {spec(6, 16, -1, ' ', true), 255u, "0xff  "},
    {spec(0, 8, 1, ' ', true), 8u, "010"},
    {spec(0, 16, 1, ' ', true), 0u, "0x0"},
    {spec(0, 10, 1, ' ', true), 42u, "42"},
    {spec(0, 16, 1, ' ', false), 0xBEEFu, "beef"},
    {spec(0, 36, 1, ' ', false), 35u, "z"},
    {spec(0, 2, 1, ' ', false), 10u, "1010"},
    {spec(0, 10, 1, ' ', false), 4294967295u, "4294967295"},
    {spec(0, 10, 1, ' ', false), int32_t{-5}, "-5"},
    {spec(0, 16, 1, ' ', false), int32_t{-5}, "fffffffb"},
    {spec(0, 10, 1, ' ', false), int32_t{INT_MIN}, "-2147483648"},
    // A sign prefix wins over the base prefix and is padded around like one.
    {spec(4, 10, 0, '0', true), int32_t{-5}, "-005"},
    {spec(4, 10, 1, '*', false), int32_t{-5}, "**-5"},
    {spec(3, 10, 1, ' ', false), 7u, "  7"},
    {spec(2, 10, 1, ' ', false), 12345u, "12345"},
    // Bases without digits of their own and negative widths fall back to sound defaults.
    {spec(0, 0, 1, ' ', false), 42u, "42"},
    {spec(0, 1, 1, ' ', false), 42u, "42"},
    {spec(-3, 10, 1, ' ', false), 7u, "7"},
    {spec(0, 10, 1, ' ', false, 2), "abc", "ab"},
    {spec(0, 10, 1, ' ', false, -1), "abc", "abc"},
    {spec(0, 10, 1, ' ', false, 10), "abc", "abc"},
    {spec(5, 10, -1, '*', false), "ab", "ab***"},
    {spec(5, 10, 0, '*', false), "ab", "***ab"},
    {spec(4, 10, 1, '.', false, 0), "abc", "...."},
    {spec(3, 10, 1, '.', false), static_cast<const char*>(nullptr), "..."},
};

TEST(FormatTo, WritesTheTableOfCasesIntoEveryStringKind) {
  scoped_locale c("C");
  // Worked row: width 6, fill '0' and align 0 give "0x" plus "ff", with two '0's placed between
  // them to make "0x00ff". A signed −5 in base 16 is printed as its 32-bit pattern, fffffffb.
  for (const format_case& fc : format_cases) {
    // Each target starts with '[', so the checks below prove the call appends; the comparisons
    // skip that first character.
    string8_t narrow("[");
    qor::detail::small_string_t compact("[", 1);
    string16_t wide(u"[");
    const uint32_t narrow_count = std::visit([&](auto v) { return format_to(narrow, fc.spec, v); }, fc.value);
    const uint32_t compact_count = std::visit([&](auto v) { return format_to(compact, fc.spec, v); }, fc.value);
    const uint32_t wide_count = std::visit([&](auto v) { return format_to(wide, fc.spec, v); }, fc.value);
    EXPECT_EQ(std::string(narrow.data() + 1, narrow.size() - 1), fc.expected);
    EXPECT_EQ(std::string(compact.view().substr(1)), fc.expected);
    EXPECT_EQ(std::u16string(wide.data() + 1, wide.size() - 1), widen(fc.expected));
    EXPECT_EQ(narrow_count, fc.expected.size()) << fc.expected;
    EXPECT_EQ(compact_count, fc.expected.size()) << fc.expected;
    EXPECT_EQ(wide_count, fc.expected.size()) << fc.expected;
  }
}

TEST(FormatTo, CompactStringsTakeSixtyFourBitValuesAndUtf16UnitByUnit) {
  scoped_locale c("C");
  qor::detail::small_string_t compact;
  // Sixteen hex digits plus the 0x prefix make 18.
  EXPECT_EQ(format_to(compact, spec(0, 16, 1, ' ', true), uint64_t{0x123456789ABCDEF0}), 18u);
  EXPECT_EQ(compact.view(), "0x123456789abcdef0");

  qor::detail::small_string_t units;
  const char16_t text[] = {u'o', u'k', 0xE9, u'!'};
  // The padding counts all four units; the conversion stops at the one without a byte.
  EXPECT_EQ(format_to(units, spec(6, 10, 1, '.', false), text, 4), 4u);
  EXPECT_EQ(units.view(), "..ok");
}

TEST(FormatTo, CountsBytesAndUnitsUpToTheirLimit) {
  string8_t narrow;
  // Precision 3 takes three bytes of the six given, the inner zero included, so the length bounds
  // the text rather than a terminating zero.
  EXPECT_EQ(format_to(narrow, spec(0, 10, 1, ' ', false, 3), "a\0bcdef", 6), 3u);
  EXPECT_EQ(std::string(narrow.data(), narrow.size()), std::string("a\0b", 3));

  string16_t wide;
  const char16_t six[] = u"sixsix";
  // Worked: precision 3 takes "six", precision 10 stops at the two units of "xy", and precision 1
  // takes "s", so the appends build "sixxys".
  EXPECT_EQ(format_to(wide, spec(0, 10, 1, ' ', false, 3), six), 3u);
  EXPECT_EQ(format_to(wide, spec(0, 10, 1, ' ', false, 10), u"xy"), 2u);
  EXPECT_EQ(format_to(wide, spec(0, 10, 1, ' ', false, 1), six, 6), 1u);
  EXPECT_EQ(wide, u"sixxys");
}

TEST(FormatTo, AFillWithoutASingleUnitFormSuppressesThePadding) {
  scoped_locale c("C");
  string8_t narrow;
  // U+00E9 has no one-byte form in the C locale, so no padding is added and only the digit is
  // counted.
  EXPECT_EQ(format_to(narrow, spec(5, 10, 1, 0xE9, false), 7u), 1u);
  EXPECT_EQ(narrow, "7");
  // One UTF-16 unit: pads the UTF-16 target.
  string16_t wide;
  EXPECT_EQ(format_to(wide, spec(3, 10, 1, 0xE9, false), 7u), 3u);
  EXPECT_EQ(wide, u"\u00e9\u00e97");
  // A pair is no single unit.
  string16_t paired;
  EXPECT_EQ(format_to(paired, spec(3, 10, 1, 0x1F600, false), 7u), 1u);
  EXPECT_EQ(paired, u"7");

  // Even in UTF-8, where U+00E9 takes two bytes, a narrow fill must be a single byte, so "ab" is
  // left unpadded.
  scoped_locale utf8("C.UTF-8");
  string8_t two_bytes;
  EXPECT_EQ(format_to(two_bytes, spec(5, 10, -1, 0xE9, false), "ab"), 2u);
  EXPECT_EQ(two_bytes, "ab");
}

TEST(FormatTo, NarrowTextIntoUtf16ConvertsByteByByteAndPadsByBytes) {
  scoped_locale utf8("C.UTF-8");
  string16_t wide;
  // The lead byte of a two-byte character is no character by itself: the text ends there,
  // while the padding was counted from all six bytes.
  EXPECT_EQ(format_to(wide, spec(8, 10, 1, '-', false), "h\xC3\xA9llo"), 3u);
  EXPECT_EQ(wide, u"--h");
}

TEST(StringWriter, AppendsUnderItsSpecAndIdentifiersUnderTheirOwn) {
  scoped_locale c("C");
  string16_t text;
  string_writer_t<string16_t> writer(text);
  const uint32_t id = 0x1f;
  // hex_id_t writes 0x and eight digits, and hex_value_t(0xAB, 4, '0') pads to four with '0'. The
  // writer's spec is untouched by either and is later set to base 16, which turns the plain 255
  // into "ff" with no prefix.
  writer << "id " << hex_id_t(id) << u"; " << 42u << " " << int32_t{-3} << " " << hex_value_t(0xAB, 4, '0');
  writer.spec.base = 16;
  writer << " " << 255u;
  EXPECT_EQ(text, u"id 0x0000001f; 42 -3 00ab ff");

  string8_t narrow;
  string_writer_t<string8_t> narrow_writer(narrow);
  // With default arguments, hex_value_t writes bare lower-case hex with no padding.
  narrow_writer << hex_id_t(id) << " " << hex_value_t(0x1234);
  EXPECT_EQ(narrow, "0x0000001f 1234");
}

}  // namespace
