/*
 * Converts single code points. The UTF-8 and locale decoders answer a length of 0 on failure, and
 * the encoders a count of 0 above 0x10FFFF. The conversion loops treat these zeros as their error
 * signal.
 */
#include "qor/text/code_point.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace qor::text {

uint32_t utf8_sequence_length(uint32_t code_point) noexcept {
  if (code_point < 0x80) return 1;
  if (code_point < 0x800) return 2;
  if (code_point <= 0xFFFF) return 3;
  if (code_point <= max_code_point) return 4;
  return 0;
}

uint32_t utf8_encode(uint32_t code_point, char* out) noexcept {
  const uint32_t length = utf8_sequence_length(code_point);
  switch (length) {
    case 1:
      out[0] = char(code_point);
      break;
    case 2:
      // Example: 0x20AC takes 3 bytes: 0xE0|0x2, 0x80|0x02 and 0x80|0x2C give E2 82 AC.
      out[0] = char(0xC0 | (code_point >> 6));
      out[1] = char(0x80 | (code_point & 0x3F));
      break;
    case 3:
      out[0] = char(0xE0 | (code_point >> 12));
      out[1] = char(0x80 | ((code_point >> 6) & 0x3F));
      out[2] = char(0x80 | (code_point & 0x3F));
      break;
    case 4:
      out[0] = char(0xF0 | (code_point >> 18));
      out[1] = char(0x80 | ((code_point >> 12) & 0x3F));
      out[2] = char(0x80 | ((code_point >> 6) & 0x3F));
      out[3] = char(0x80 | (code_point & 0x3F));
      break;
    default:
      break;
  }
  return length;
}

decoded_t utf16_decode(const char16_t* units, const char16_t* end) noexcept {
  const uint32_t first = units[0];
  if (first >= 0xD800 && first <= 0xDBFF && units + 1 < end) {
    const uint32_t second = units[1];
    // The constant folds 0xD800*1024 + 0xDC00 - 0x10000. For example, D83D DE00 gives 0x360F400 +
    // 0xDE00 - 0x35FDC00 = 0x1F600.
    if (second >= 0xDC00 && second <= 0xDFFF) return {first * 1024 + second - 0x35FDC00, 2};
  }
  return {first, 1};
}

utf16_units_t utf16_encode(uint32_t code_point) noexcept {
  if (code_point > max_code_point) return {0, {0, 0}};
  if (code_point > 0xFFFF)
    return {2, {char16_t((code_point >> 10) + 0xD7C0), char16_t(0xDC00 | (code_point & 0x3FF))}};
  return {1, {char16_t(code_point), 0}};
}

surrogates_t surrogates(uint32_t code_point) noexcept {
  if (code_point <= 0xFFFF) return {1, code_point, 0};
  return {0, 0xD800 | ((code_point - 0x10000) >> 10), 0xDC00 | (code_point & 0x3FF)};
}

decoded_t utf8_decode(const char* bytes, const char* end) noexcept {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  uint32_t continuation;
  uint32_t value;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    continuation = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    continuation = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    continuation = 3;
    value = lead & 0x07;
  } else {
    return {0, 0};
  }
  // The lead and all its continuation bytes must lie before `end`: a 3-byte lead with 3 bytes left
  // passes, but with 2 left it fails.
  if (end - bytes <= static_cast<std::ptrdiff_t>(continuation)) return {0, 0};
  // Example: E2 82 AC starts at 0x02, becomes 0x82, then 0x20AC.
  for (uint32_t i = 1; i <= continuation; ++i) value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return {value, continuation + 1};
}

decoded_t locale_to_code_point(const char* bytes, const char* end) noexcept {
  // The 0 byte is answered here because mbrtowc reports the null character with a length of 0,
  // which the check below treats as failure.
  if (*bytes == 0) return {0, 1};
  std::mbstate_t state{};
  wchar_t character = 0;
  const size_t length = std::mbrtowc(&character, bytes, static_cast<size_t>(end - bytes), &state);
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) return {0, 0};
  return {static_cast<uint32_t>(character), static_cast<uint32_t>(length)};
}

uint32_t code_point_to_locale(uint32_t code_point, char (&out)[locale_char_max]) noexcept {
  if (code_point == 0) {
    out[0] = 0;
    return 1;
  }
  std::mbstate_t state{};
  // wcrtomb may write up to MB_LEN_MAX bytes, so it writes into this buffer and only a form that
  // fits `out` is copied.
  char buffer[MB_LEN_MAX];
  const size_t length = std::wcrtomb(buffer, static_cast<wchar_t>(code_point), &state);
  if (length == static_cast<size_t>(-1) || length > locale_char_max) return 0;
  std::memcpy(out, buffer, length);
  return static_cast<uint32_t>(length);
}

}  // namespace qor::text
