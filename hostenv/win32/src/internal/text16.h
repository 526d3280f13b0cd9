#pragma once

// UTF-16 text helpers shared by the stand-in's functions. Windows names (registry keys and
// values, INI sections and keys, environment variables, module names) compare without
// regard to case.
#include <string>
#include <string_view>

namespace hostenv::win32::detail {

std::string to_utf8(std::u16string_view text);
// Invalid sequences become U+FFFD.
std::u16string from_utf8(std::string_view text);

char16_t fold_case(char16_t unit);
std::u16string folded(std::u16string_view text);
bool equal_no_case(std::u16string_view a, std::u16string_view b);

}  // namespace hostenv::win32::detail
