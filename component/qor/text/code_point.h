#pragma once

#include <cstdint>

// Single code points between UTF-8, UTF-16 and the C runtime's current locale. None of these
// routines has side effects.
namespace qor::text {

inline constexpr uint32_t max_code_point = 0x10FFFF;
inline constexpr uint32_t replacement_character = 0xFFFD;

// Bytes of the UTF-8 form: 1 below 0x80, 2 below 0x800, 3 up to 0xFFFF (surrogate values
// included), 4 up to 0x10FFFF, 0 above.
uint32_t utf8_sequence_length(uint32_t code_point) noexcept;
// Writes the UTF-8 form (at most 4 bytes) and answers its length; nothing above 0x10FFFF.
uint32_t utf8_encode(uint32_t code_point, char* out) noexcept;

struct decoded_t {
  uint32_t code_point;
  // Input units (or bytes) consumed; 0 when the input starts no valid sequence.
  uint32_t length;
};

// A high surrogate followed, before `end`, by a low one gives their code point and 2;
// any other unit, a lone surrogate included, gives itself and 1.
decoded_t utf16_decode(const char16_t* units, const char16_t* end) noexcept;

struct utf16_units_t {
  uint32_t count;  // 0 above 0x10FFFF, 2 above 0xFFFF, else 1
  char16_t units[2];
};
utf16_units_t utf16_encode(uint32_t code_point) noexcept;

struct surrogates_t {
  uint32_t single;  // 1 when the code point is one unit by itself
  uint32_t high;    // the unit itself when single
  uint32_t low;
};
surrogates_t surrogates(uint32_t code_point) noexcept;

// One UTF-8 sequence with a checked lead byte (0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx) that
// must end before `end`; continuation bytes give their low six bits unchecked, so overlong
// forms and encoded surrogates decode as they are.
decoded_t utf8_decode(const char* bytes, const char* end) noexcept;

// One character of the current locale: a 0 byte is 0 of length 1; otherwise mbrtowc with a
// fresh state over at most end - bytes bytes. Length 0 for an invalid or incomplete sequence.
decoded_t locale_to_code_point(const char* bytes, const char* end) noexcept;

// Room for the locale form of one character.
inline constexpr uint32_t locale_char_max = 8;
// The locale form of one character into `out`, answering its byte count; 0 writes one 0
// byte; 0 when the locale cannot represent the character.
uint32_t code_point_to_locale(uint32_t code_point, char (&out)[locale_char_max]) noexcept;

}  // namespace qor::text
