#pragma once

// The padded write and the digit rules shared by every text target: strings of both widths,
// the compact strings and the trace stream. A target supplies how prefix, fill and text land
// in it.
#include <cstdint>
#include <optional>

#include "qor/text/format_spec.h"

namespace qor::text::detail {

// Digit values 36 to 38 (reachable through the base limit of the spec writers) have no
// character of their own: they write a 0 unit.
inline constexpr char spec_digits[39] = "0123456789abcdefghijklmnopqrstuvwxyz\0";
inline constexpr uint32_t spec_base_limit = 39;
inline constexpr uint32_t stream_base_limit = 16;

// Digits of `value`, most significant first, in buffer[first, 64).
struct digits_t {
  char buffer[64];
  uint32_t first;

  const char* data() const noexcept { return buffer + first; }
  uint32_t length() const noexcept { return 64 - first; }
};

// The base is cut to `limit`; a base below 2 has no digits of its own and counts as 10.
inline uint32_t effective_base(uint32_t base, uint32_t limit) noexcept {
  if (base > limit) base = limit;
  return base < 2 ? 10 : base;
}

inline digits_t unsigned_digits(uint64_t value, uint32_t base) noexcept {
  digits_t out;
  out.first = 64;
  do {
    out.buffer[--out.first] = spec_digits[value % base];
    value /= base;
  } while (value != 0);
  return out;
}

// Text, prefix and padding as the alignment places them. `fill` is the target's fill unit,
// absent when the fill character has no single-unit form there, and then nothing is padded.
// `put_text` writes the text and answers the units it wrote. Answers all units written.
template <typename Unit, typename PutUnits, typename PutFill, typename PutText>
uint32_t write_padded(int32_t width, int32_t align, std::optional<Unit> fill, const Unit* prefix, uint32_t prefix_length,
                      uint32_t text_length, PutUnits&& put_units, PutFill&& put_fill, PutText&& put_text) {
  // A negative width asks for no padding rather than for four billion fill characters.
  const uint64_t used = uint64_t{text_length} + prefix_length;
  const uint32_t pad = width > 0 && used < static_cast<uint64_t>(width) && fill ? uint32_t(width - used) : 0;
  uint32_t written = pad + prefix_length;
  if (align > 0 && pad) put_fill(*fill, pad);
  if (prefix_length) put_units(prefix, prefix_length);
  if (align == 0 && pad) put_fill(*fill, pad);
  written += put_text();
  if (align < 0 && pad) put_fill(*fill, pad);
  return written;
}

template <typename Unit>
struct prefixes;
template <>
struct prefixes<char> {
  // "0x" is the first two characters of "0x-", whose third serves as the minus sign.
  static constexpr const char* hex = "0x-";
  static constexpr const char* minus = hex + 2;
  static constexpr const char* octal = hex;
};
template <>
struct prefixes<char16_t> {
  static constexpr const char16_t* hex = u"0x";
  static constexpr const char16_t* minus = u"-";
  static constexpr const char16_t* octal = u"0";
};

// An unsigned integer under a spec: a sign prefix given by the caller wins over the base
// prefix that show_base asks for.
template <typename Unit, typename PutUnits, typename PutFill>
uint32_t write_unsigned(const format_spec_t& spec, uint32_t base_limit, std::optional<Unit> fill, uint64_t value,
                        bool negative, PutUnits&& put_units, PutFill&& put_fill) {
  const uint32_t base = effective_base(spec.base, base_limit);
  const Unit* prefix = nullptr;
  uint32_t prefix_length = 0;
  if (negative) {
    prefix = prefixes<Unit>::minus;
    prefix_length = 1;
  } else if (spec.show_base && base == 16) {
    prefix = prefixes<Unit>::hex;
    prefix_length = 2;
  } else if (spec.show_base && base == 8) {
    prefix = prefixes<Unit>::octal;
    prefix_length = 1;
  }
  const digits_t digits = unsigned_digits(value, base);
  return write_padded<Unit>(spec.width, spec.align, fill, prefix, prefix_length, digits.length(), put_units, put_fill,
                            [&] {
                              Unit units[64];
                              for (uint32_t i = 0; i < digits.length(); ++i) units[i] = Unit(static_cast<unsigned char>(digits.data()[i]));
                              put_units(units, digits.length());
                              return digits.length();
                            });
}

// Only base 10 reads the value as signed; any other base writes the 32 bits as unsigned.
template <typename Unit, typename PutUnits, typename PutFill>
uint32_t write_signed(const format_spec_t& spec, uint32_t base_limit, std::optional<Unit> fill, int32_t value,
                      PutUnits&& put_units, PutFill&& put_fill) {
  const bool negative = value < 0 && effective_base(spec.base, base_limit) == 10;
  const uint32_t bits = static_cast<uint32_t>(value);
  return write_unsigned<Unit>(spec, base_limit, fill, negative ? 0u - bits : bits, negative, put_units, put_fill);
}

// Units of a text under a precision: stops at the first 0 unit or after `precision` units
// when that is not negative.
template <typename Unit>
uint32_t limited_length(const Unit* text, int32_t precision) noexcept {
  if (text == nullptr) return 0;
  uint32_t n = 0;
  while ((precision < 0 || n < static_cast<uint32_t>(precision)) && text[n] != 0) ++n;
  return n;
}

inline uint32_t limited_length(uint32_t length, int32_t precision) noexcept {
  return precision >= 0 && static_cast<uint32_t>(precision) < length ? uint32_t(precision) : length;
}

}  // namespace qor::text::detail
