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
      // A byte that starts no character counts as one.
      {"\xE2\x82x", 2, Quoting::none, "\xE2\x82\xE2\x80\xA6 (3 bytes)"},
      {"", 0, Quoting::json, "\"\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(Excerpt(row.text, row.limit, row.quoting), row.shown);
  }
}

}  // namespace
