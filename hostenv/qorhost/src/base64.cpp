/*
 * Converts bytes to standard padded base64 and back. Encoding packs each three bytes into a 24-bit
 * group and reads it as four 6-bit indexes into the alphabet. Decoding maps each character through
 * a 256-entry table built at compile time and rebuilds the group. It refuses any text that is not
 * the one encoding of its bytes.
 */
#include "base64.h"

#include <array>

namespace qorhost::detail {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t invalid = 0xFF;

constexpr std::array<uint8_t, 256> decoding_table() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = invalid;
  // Every byte outside the alphabet stays invalid, '=' included, so padding is taken only where
  // the decoder counts it.
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
  return table;
}

constexpr auto decoding = decoding_table();

}  // namespace

std::string EncodeBase64(const uint8_t* data, std::size_t size) {
  std::string text;
  text.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    text += alphabet[group >> 18];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += alphabet[group & 63];
  }
  if (const std::size_t left = size - i; left != 0) {
    // With one byte left, 'M' (77) gives group 77<<16 and indexes 19 and 16, so 'TQ=='. Two bytes
    // left keep three characters and one '='.
    const uint32_t group = uint32_t{data[i]} << 16 | (left == 2 ? uint32_t{data[i + 1]} << 8 : 0);
    text += alphabet[group >> 18];
    text += alphabet[(group >> 12) & 63];
    text += left == 2 ? alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may carry padding; an '=' anywhere else hits the table as invalid. An
    // empty text passes every check and gives an empty byte string.
    const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    if (padding == 1 && text[i + 2] == '=') return std::nullopt;
    uint32_t group = 0;
    for (std::size_t j = 0; j < 4 - padding; ++j) {
      const uint8_t value = decoding[static_cast<uint8_t>(text[i + j])];
      if (value == invalid) return std::nullopt;
      group |= uint32_t{value} << (18 - 6 * j);
    }
    // Bits below the last whole byte must be zero, so that every byte string has one text.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

}  // namespace qorhost::detail
