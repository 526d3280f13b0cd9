#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qorhost::detail {

// How deep values may nest in a document the storage parses: a value inside this many
// arrays and objects is refused.
inline constexpr std::size_t nesting_limit = 1000;
inline constexpr char nesting_limit_text[] = "1,000";

// Empty when `text` is one JSON text as RFC 8259 defines it; else where and why it is not,
// as "line L, column C: problem", the column counted in characters. jsoncpp's strict mode
// still takes comments, raw control characters in strings, leading zeros and unpaired
// surrogate escapes, which change what a text means, so strict parsing asks this first. A
// token that the problem quotes shows by its first characters when long.
std::string JsonSyntaxProblem(std::string_view text);

// Where the first value of `text` lies that nests inside `nesting_limit` arrays and objects,
// as "line L, column C: nesting deeper than 1,000 levels"; empty when none does. Strings and
// comments are passed over; the text is one that jsoncpp reads up to that value.
std::string NestingProblem(std::string_view text);

}  // namespace qorhost::detail
