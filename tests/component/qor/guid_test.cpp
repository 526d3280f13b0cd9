/*
 * Checks the conversion between a sixteen-byte GUID array and its dashed hex text in both
 * directions. Formatting is compared against one fixed string. Parsing runs a table of inputs,
 * each with an expected result code, and checks that the output array is written only on success.
 * A last test checks that the parser reads no further than the length it is given.
 */
#include "qor/text/guid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qor::text::guid_bytes_t;

const guid_bytes_t sample = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

TEST(GuidText, WritesTheBytesInStorageOrder) {
  // Each byte becomes two uppercase hex digits in array order, with dashes after the fourth,
  // sixth, eighth and tenth bytes, giving 36 characters.
  EXPECT_EQ(qor::text::guid_to_text(sample), u"01234567-89AB-CDEF-1032-547698BADCFE");
}

TEST(GuidText, ParsesWithAndWithoutBracesAndRejectsEverythingElse) {
  struct Case {
    const char* text;
    qor::result_t result;
  };
  const Case cases[] = {
      {"01234567-89AB-CDEF-1032-547698BADCFE", 0},
      {"{01234567-89ab-cdef-1032-547698badcfe}", 0},
      {"01234567-89AB-CDEF-1032-547698BADCF", qor::results::guid_syntax_error},
      {"{01234567-89AB-CDEF-1032-547698BADCFE", qor::results::guid_syntax_error},
      {"(01234567-89AB-CDEF-1032-547698BADCFE)", qor::results::guid_syntax_error},
      {"01234567+89AB-CDEF-1032-547698BADCFE", qor::results::guid_syntax_error},
      {"0123456789AB-CDEF-1032-547698BADCFE-", qor::results::guid_syntax_error},
      {"0123456G-89AB-CDEF-1032-547698BADCFE", qor::results::non_hex_symbol},
      {"01234567-89AB-CDEF-1032-547698BADCF ", qor::results::non_hex_symbol},
      {"", qor::results::guid_syntax_error},
  };
  // The parser never produces this fill pattern, so a failing case that wrote part of the array
  // would show up as a mismatch on the next check.
  guid_bytes_t untouched;
  untouched.fill(0x5A);
  for (const auto& c : cases) {
    guid_bytes_t out = untouched;
    EXPECT_EQ(qor::text::guid_from_text(c.text, static_cast<uint32_t>(std::strlen(c.text)), out), c.result) << c.text;
    // Both accepted spellings, bare uppercase and braced lowercase, must give the same bytes as
    // the sample.
    EXPECT_EQ(out, c.result == 0 ? sample : untouched) << c.text;
  }
}

TEST(GuidText, LooksAtNothingAfterTheLastByte) {
  const char text[] = "01234567-89AB-CDEF-1032-547698BADCFE!!";
  guid_bytes_t out{};
  // The length 36 ends at the last hex digit, so the trailing "!!" lies in the buffer but outside
  // the count; success shows the parser honours the count rather than a terminator.
  EXPECT_EQ(qor::text::guid_from_text(text, 36, out), 0);
  EXPECT_EQ(out, sample);
}

}  // namespace
