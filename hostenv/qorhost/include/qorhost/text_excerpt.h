#pragma once

// A name or a token from outside input as a failure text shows it: escaped, and cut short
// when long, so that one line of text says what failed whatever the input holds.
#include <cstddef>
#include <string>
#include <string_view>

namespace qorhost {

// How an excerpt is written.
enum class Quoting {
  // Bare; each control character (C0, DEL, C1), the line and paragraph separators and the
  // bidirectional controls (U+202A-U+202E, U+2066-U+2069) as \uXXXX, and each byte that is
  // no UTF-8 as \xXX.
  none,
  // Between single quotes, escaped as `none`.
  single,
  // As a JSON string: between double quotes, the quote and the backslash escaped, \b \f \n
  // \r \t, the rest escaped as `none`.
  json,
};

// What names and tokens show of themselves: the bytes of escaped text between the quotes.
inline constexpr std::size_t name_excerpt_limit = 64;

// `text` written as `quoting` says when its escaped form takes at most `limit` bytes. Else
// the longest prefix of whole characters whose escaped form fits, written the same way and
// followed by "… (N bytes)", N the size of the whole text. Bytes that are no UTF-8 count as
// characters of their own: a sequence that is overlong, encodes a surrogate or passes
// U+10FFFF is none.
std::string Excerpt(std::string_view text, std::size_t limit, Quoting quoting);

}  // namespace qorhost
