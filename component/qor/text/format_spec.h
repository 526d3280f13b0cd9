#pragma once

#include <cstdint>

namespace qor::text {

// How a value is written: {width, base, precision, align, fill, show_base}.
struct format_spec_t {
  // Minimum number of characters, prefix included.
  int32_t width = 0;
  // Radix of integers.
  uint32_t base = 10;
  // For texts: at most this many characters when not negative.
  int32_t precision = -1;
  // Positive: pad before the prefix; 0: between prefix and digits; negative: after the text.
  int32_t align = 1;
  // The fill character as a code point.
  uint32_t fill = ' ';
  // "0x" before base-16 and "0" before base-8 integers.
  bool show_base = false;
};

inline constexpr int32_t align_left = -1;
inline constexpr int32_t align_internal = 0;
inline constexpr int32_t align_right = 1;

// A 32-bit value written in lower-case hexadecimal under its own spec.
struct hex_value_t {
  explicit hex_value_t(uint32_t v) noexcept : value(v) { spec.base = 16; }
  hex_value_t(uint32_t v, int32_t width, uint32_t fill) noexcept : value(v) {
    spec.base = 16;
    spec.width = width;
    spec.fill = fill;
  }

  uint32_t value;
  format_spec_t spec;
};

// An identifier: written as "0x" and exactly eight lower-case hexadecimal digits.
struct hex_id_t {
  explicit hex_id_t(const uint32_t& id) noexcept : value(&id) {}

  const uint32_t* value;
};

}  // namespace qor::text
