#pragma once

// Conversions between the encodings that meet in the system: narrow text of the C
// runtime's current locale, UTF-8, UTF-16 framework strings and std::wstring.
#include <cstdint>
#include <string>

#include "qor/detail/small_string.h"
#include "qor/result.h"
#include "qor/text/code_point.h"
#include "qor/types/string.h"

namespace qor::text {

// A narrow range of the current locale into `out` (replacing its text): 0; 0x80000046 when
// a byte sequence does not convert, nothing written then; 0x80000041 when `out` cannot grow.
result_t multibyte_to_utf16(const char* first, const char* last, string16_t& out) noexcept;

// A caller's fixed UTF-16 buffer as a conversion target: `size` units are used after a
// successful conversion, which fails with 0x80000041 when they exceed the capacity.
struct utf16_buffer_t {
  char16_t* data;
  uint32_t capacity;
  uint32_t size = 0;
};
result_t multibyte_to_utf16(const char* first, const char* last, utf16_buffer_t& out) noexcept;
result_t multibyte_to_utf16(const char* first, const char* last, qor::detail::small_u16string_t& out) noexcept;

// A 0-terminated narrow text of the current locale (null is the empty text) as a new
// string; throws std::bad_alloc when memory runs out and std::bad_cast when the text does
// not convert.
string16_t from_multibyte(const char* text);

// The text of a wide string; code points above 0xFFFF become surrogate pairs. Throws
// std::bad_alloc when memory runs out and std::bad_cast for a value beyond 0x10FFFF.
string16_t from_wstring(const std::wstring& text);

// UTF-8 into `out` (replacing its text): each sequence needs a valid lead byte and must end
// inside the range; code points above 0xFFFF become surrogate pairs, above 0x10FFFF are
// invalid. 0; 0x80000046 on a bad sequence, nothing written then; 0x80000041 when `out`
// cannot grow.
result_t Utf8ToUtf16(const char* text, uint32_t length, string16_t& out) noexcept;

// UTF-16 into `out` (replacing its text): a high surrogate followed by a low one is one code
// point of four bytes; every other unit, a lone surrogate included, is encoded by its own
// value in one to three bytes. 0; 0x80000041 when `out` cannot grow.
result_t Utf16ToUtf8(const string16_t& text, string8_t& out) noexcept;
// The same for the units [first, last); `out` keeps its storage when the text fits.
result_t Utf16ToUtf8(const char16_t* first, const char16_t* last, string8_t& out) noexcept;

// The UTF-8 length of a UTF-16 range, surrogate pairs decoded as above: 0 with the total in
// `bytes`; 0x80000046 at a unit that does not decode, `bytes` then holding the count so far.
result_t utf16_to_utf8_length(const char16_t* first, const char16_t* last, uint32_t& bytes) noexcept;

// Appends the current locale's form of each code point of the units (pairs decoded as
// above; a 0 code point gives one 0 byte) to `out`; a code point that the locale cannot
// represent adds nothing. 0; 0x80000041 when `out` cannot grow (callers reserve beforehand
// with utf16_to_utf8_length).
result_t to_narrow_locale(const char16_t* units, uint32_t count, string8_t& out) noexcept;

// UTF-16 units to narrow text of the current locale, each unit by itself (a surrogate pair
// is not joined), each giving exactly one byte to `put`. Answers the units converted: the
// first unit without a one-byte form stops the conversion.
template <typename PutByte>
uint32_t utf16_units_to_locale(const char16_t* units, uint32_t n, PutByte&& put) {
  for (uint32_t i = 0; i < n; ++i) {
    char bytes[locale_char_max];
    if (code_point_to_locale(units[i], bytes) != 1) return i;
    put(bytes[0]);
  }
  return n;
}

}  // namespace qor::text
