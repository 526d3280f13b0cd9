#pragma once

#include <cstddef>
#include <string>

// Strict UTF-8 and UTF-16 conversions of the older framework's text functions.
namespace tollenhost::text {

// False for malformed, overlong or truncated sequences, encoded surrogates and code points
// above U+10FFFF.
bool Utf8ToUtf16(const char* text, size_t length, std::u16string& out);
// False for an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* text, size_t length, std::string& out);

}  // namespace tollenhost::text
