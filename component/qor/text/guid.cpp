/*
 * Converts a 16-byte identifier to and from its hexadecimal text, with dash_after placing the
 * dashes identically in both directions.
 */
#include "qor/text/guid.h"

namespace qor::text {

namespace {

// Byte positions after which a "-" follows.
constexpr bool dash_after(size_t byte) { return byte == 3 || byte == 5 || byte == 7 || byte == 9; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

string16_t guid_to_text(const guid_bytes_t& bytes) {
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  string16_t text;
  // 32 digits plus 4 dashes fill exactly guid_text_length units.
  text.reserve(guid_text_length);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // High nibble first: byte 0xA5 gives "A5".
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xF]);
    if (dash_after(i)) text.push_back(u'-');
  }
  return text;
}

result_t guid_from_text(const char* text, uint32_t length, guid_bytes_t& out) noexcept {
  if (length == guid_text_length + 2) {
    // The closing brace at index 37 is checked before parsing; skipping the opening one leaves 36
    // characters to read.
    if (text[0] != '{' || text[guid_text_length + 1] != '}') return results::guid_syntax_error;
    ++text;
  } else if (length != guid_text_length) {
    return results::guid_syntax_error;
  }
  // Bytes go into a local array so `out` stays untouched when any check fails.
  guid_bytes_t bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex_digit(*text++);
    if (high < 0) return results::non_hex_symbol;
    const int low = hex_digit(*text++);
    if (low < 0) return results::non_hex_symbol;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
    if (dash_after(i) && *text++ != '-') return results::guid_syntax_error;
  }
  out = bytes;
  return results::ok;
}

}  // namespace qor::text
