#pragma once

#include <string>
#include <string_view>

namespace qorhost::detail {

// Empty when `text` is one JSON text as RFC 8259 defines it; else where and why it is not,
// as "line L, column C: problem", the column counted in characters. jsoncpp's strict mode
// still takes comments, raw control characters in strings, leading zeros and unpaired
// surrogate escapes, which change what a text means, so strict parsing asks this first.
std::string JsonSyntaxProblem(std::string_view text);

}  // namespace qorhost::detail
