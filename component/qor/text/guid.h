#pragma once

// The text form of a 16-byte interface identifier: the bytes in storage order, two
// upper-case hexadecimal digits each, with "-" after the 4th, 6th, 8th and 10th byte.
#include <array>
#include <cstdint>

#include "qor/result.h"
#include "qor/types/string.h"

namespace qor::text {

using guid_bytes_t = std::array<uint8_t, 16>;

constexpr uint32_t guid_text_length = 36;

// The 36-character text.
string16_t guid_to_text(const guid_bytes_t& bytes);

// Parses 36 characters, or 38 within braces; digits in either case. 0 with `out` written;
// 0x80000311 for a wrong length, brace or separator, 0x80000302 for a character that is not
// a hexadecimal digit, `out` untouched then. Nothing after the last byte is looked at.
result_t guid_from_text(const char* text, uint32_t length, guid_bytes_t& out) noexcept;

}  // namespace qor::text
