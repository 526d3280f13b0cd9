/*
 * Converts text between UTF-8 and UTF-16, rejecting any malformed input. Each function clears its
 * output and appends the other encoding one code point at a time. It returns false at the first
 * bad sequence, so after a failed call the output holds only what was converted before that point.
 */
#include "text_codec.h"

#include <cstdint>

namespace tollenhost::text {
namespace {

constexpr char32_t max_code_point = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

bool Utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
  out.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = bytes[i];
    size_t extra;
    char32_t c;
    char32_t smallest;
    // The lead byte sets the number of continuation bytes, the payload bits it carries and the
    // smallest code point that length may encode; a stray continuation byte, or a lead byte of
    // 0xF8 or above, fails.
    if (lead < 0x80) {
      extra = 0, c = lead, smallest = 0;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    // Fails when fewer than extra bytes remain after the lead byte, such as a lone 0xE2 at the end
    // of the input.
    if (length - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest check rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (c < smallest || c > max_code_point || is_surrogate(c)) return false;
    if (c >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return true;
}

bool Utf16ToUtf8(const char16_t* text, size_t length, std::string& out) {
  out.clear();
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (is_high_surrogate(c)) {
      if (i + 1 == length || !is_low_surrogate(text[i + 1])) return false;
      // A high surrogate must be followed at once by a low one. D83D DE00 combines to 0x10000 +
      // 0xF400 + 0x200 = U+1F600, and ++i skips the low unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (is_low_surrogate(c)) {
      return false;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

}  // namespace tollenhost::text
