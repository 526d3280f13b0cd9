#include "qorhost/text_excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qorhost::Excerpt;
using qorhost::Quoting;

TEST(TextExcerpt, ShowsAsManyWholeCharactersAsFitWrittenOutAndTheSize) {
  const struct {
    std::string text;
    std::size_t limit;
    Quoting quoting;
    std::string shown;
  } rows[] = {
      {"abc", 3, Quoting::json, "\"abc\""},
      {"abcd", 3, Quoting::json, "\"abc\"\xE2\x80\xA6 (4 bytes)"},
      {"abcd", 3, Quoting::single, "'abc'\xE2\x80\xA6 (4 bytes)"},
      {"abcd", 3, Quoting::none, "abc\xE2\x80\xA6 (4 bytes)"},
      // An escape is not cut: what does not fit whole is left out.
      {std::string("a\0b", 3), 6, Quoting::json, "\"a\"\xE2\x80\xA6 (3 bytes)"},
      {std::string("a\0b", 3), 8, Quoting::json, "\"a\\u0000b\""},
      {"\"\\\t\x7f", 12, Quoting::json, "\"\\\"\\\\\\t\\u007f\""},
      {"'\\\t", 10, Quoting::single, "''\\\\u0009'"},
      // Nor is a character: the euro sign takes three bytes.
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, Quoting::none, "\xE2\x82\xAC\xE2\x80\xA6 (6 bytes)"},
      // Nor is a four-byte character.
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, Quoting::none, "\xF0\x9F\x98\x80\xE2\x80\xA6 (8 bytes)"},
      // A byte that starts no character counts as one, and shows by its value.
      {"\xE2\x82x", 9, Quoting::none, "\\xe2\\x82x"},
      {"\xE2\x82x", 7, Quoting::none, "\\xe2\xE2\x80\xA6 (3 bytes)"},
      {"", 0, Quoting::json, "\"\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(Excerpt(row.text, row.limit, row.quoting), row.shown);
  }
}

// What would end the line, or let a terminal show it in another order than its bytes, shows
// by its code point; a byte that is no UTF-8 by its value; any other character as it is.
TEST(TextExcerpt, EscapesWhatWouldBreakOrReorderTheLineAndBytesThatAreNoUtf8) {
  const struct {
    std::string text;
    Quoting quoting;
    std::string shown;
  } rows[] = {
      // The last C0 control, and the space after it.
      {"\x1e\x1f\x20", Quoting::none, "\\u001e\\u001f "},
      {"a\xC2\x85" "b", Quoting::none, "a\\u0085b"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", Quoting::none, "\\u0080\\u009f\xC2\xA0"},
      {"\xE2\x80\xA7\xE2\x80\xA8\xE2\x80\xA9", Quoting::single, "'\xE2\x80\xA7\\u2028\\u2029'"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE\xE2\x80\xAF", Quoting::json,
       "\"\\u202a\\u202b\\u202c\\u202d\\u202e\xE2\x80\xAF\""},
      {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x81\xAA", Quoting::none,
       "\xE2\x81\xA5\\u2066\\u2067\\u2068\\u2069\xE2\x81\xAA"},
      {"\xFF\xFE", Quoting::json, "\"\\xff\\xfe\""},
      // A lone continuation byte, an overlong form, an encoded surrogate, a value past
      // U+10FFFF and a character cut short.
      {"\x80", Quoting::none, "\\x80"},
      {"\xC0\xAF\xE0\x80\xAF", Quoting::none, "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"\xED\xA0\x80", Quoting::none, "\\xed\\xa0\\x80"},
      {"\xF4\x90\x80\x80\xF4\x8F\xBF\xBF", Quoting::none, "\\xf4\\x90\\x80\\x80\xF4\x8F\xBF\xBF"},
      {"\xF0\x9F\x98", Quoting::none, "\\xf0\\x9f\\x98"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(Excerpt(row.text, 64, row.quoting), row.shown);
  }
}

}  // namespace
