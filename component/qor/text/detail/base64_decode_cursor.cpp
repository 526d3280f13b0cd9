/*
 * Decodes and encodes base64 one group at a time over a byte range. A compile-time table
 * classifies each character as a sextet, padding_mark or invalid_mark. read_next skips the marks
 * the flags allow. decode_quantum checks the order of data and padding within four characters and
 * throws on a violation. encode_group splits up to three bytes into four sextets.
 */
#include "qor/text/detail/base64_decode_cursor.h"

#include <array>
#include <stdexcept>

#include "qor/exception/exception.h"

namespace qor::text::detail {
namespace {

constexpr const char source_file[] = "component/qor/include/component/qor/text/detail/base64_decode_cursor";
constexpr int32_t bad_first_line = 287;
constexpr int32_t bad_second_line = 300;
constexpr int32_t bad_third_line = 321;
constexpr int32_t bad_fourth_line = 342;
constexpr int32_t padding_before_data_line = 346;

constexpr const char bad_character[] = "Invalid base64 character encountered";

// Every byte outside the alphabet maps to invalid_mark and '=' to padding_mark, so a lookup needs
// no range check.
constexpr std::array<uint8_t, 256> sextets = [] {
  std::array<uint8_t, 256> table{};
  table.fill(base64_decode_cursor_t::invalid_mark);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(alphabet[i])] = i;
  table['='] = base64_decode_cursor_t::padding_mark;
  return table;
}();

[[noreturn]] void throw_bad_character(int32_t line) {
  throw bad_base64_character_exception(bad_character, source_file, line);
}

bool is_mark(uint8_t sextet) { return sextet >= base64_decode_cursor_t::padding_mark; }

}  // namespace

void base64_decode_cursor_t::read_next() noexcept {
  while (position_ != end_) {
    const uint8_t sextet = sextets[static_cast<uint8_t>(*position_++)];
    // With skip_padding set, '=' never reaches decode_quantum, so a group ends short only at the
    // end of input and decodes as 1 or 2 bytes.
    if (sextet == padding_mark && (flags_ & base64_flags::skip_padding) != 0) continue;
    if (sextet == invalid_mark && (flags_ & base64_flags::skip_invalid) != 0) continue;
    next_ = sextet;
    more_ = true;
    return;
  }
  more_ = false;
}

uint32_t base64_decode_cursor_t::decode_quantum(uint8_t out[3]) {
  const bool padding_optional = (flags_ & base64_flags::skip_padding) != 0;
  read_next();
  if (!more_) return 0;
  const uint8_t first = next_;
  if (is_mark(first)) throw_bad_character(bad_first_line);

  read_next();
  if (!more_) throw std::out_of_range("Base64 encoded sequence unexpectedly ended after byte 0");
  const uint8_t second = next_;
  if (is_mark(second)) throw_bad_character(bad_second_line);
  // Example: for "QQ==", Q is 16, so the first byte is 16 << 2 | 16 >> 4 = 65 and the quantum
  // answers 1.
  out[0] = static_cast<uint8_t>(first << 2 | second >> 4);

  read_next();
  if (!more_) {
    if (padding_optional) return 1;
    throw std::out_of_range("Base64 encoded sequence unexpectedly ended after byte 1");
  }
  const uint8_t third = next_;
  if (third == invalid_mark) throw_bad_character(bad_third_line);

  read_next();
  if (!more_) {
    if (padding_optional) {
      out[1] = static_cast<uint8_t>(second << 4 | third >> 2);
      return 2;
    }
    throw std::out_of_range("Base64 encoded sequence unexpectedly ended after byte 2");
  }
  const uint8_t fourth = next_;
  if (fourth == invalid_mark) throw_bad_character(bad_fourth_line);

  // Padding may stand only in the last one or two places, and the group it ends must be the last
  // of the input.
  if (third == padding_mark || fourth == padding_mark) {
    if (third == padding_mark && fourth != padding_mark) throw_bad_character(padding_before_data_line);
    read_next();
    if (more_) throw std::out_of_range("Base64 encoded sequence unexpectedly continues after padding characters!");
    if (third == padding_mark) return 1;
    out[1] = static_cast<uint8_t>(second << 4 | third >> 2);
    return 2;
  }
  out[1] = static_cast<uint8_t>(second << 4 | third >> 2);
  out[2] = static_cast<uint8_t>(third << 6 | fourth);
  return 3;
}

uint32_t base64_encode_cursor_t::encode_group(uint8_t out[4]) noexcept {
  const auto left = static_cast<uint32_t>(end_ - position_);
  if (left == 0) return 0;
  // A short tail is zero-filled so the unused low bits of the last data sextet are 0.
  const uint32_t taken = left < 3 ? left : 3;
  uint8_t bytes[3] = {};
  for (uint32_t i = 0; i < taken; ++i) bytes[i] = *position_++;
  out[0] = bytes[0] >> 2;
  out[1] = static_cast<uint8_t>((bytes[0] & 0x03) << 4 | bytes[1] >> 4);
  out[2] = static_cast<uint8_t>((bytes[1] & 0x0F) << 2 | bytes[2] >> 6);
  out[3] = bytes[2] & 0x3F;
  // Answers the sextets carrying data: 1 byte gives 2, 2 give 3, 3 give 4. For example, 0x4D
  // yields 19 and 16, written as two characters and two '='.
  return taken + 1;
}

}  // namespace qor::text::detail
