#pragma once

// A reading position in base64 text that yields the decoded bytes quantum by quantum.
#include <cstdint>

namespace qor::text::detail {

namespace base64_flags {
// Padding characters are skipped and a quantum may end without them.
inline constexpr uint8_t skip_padding = 2;
// Characters outside the alphabet are skipped.
inline constexpr uint8_t skip_invalid = 4;
}  // namespace base64_flags

class base64_decode_cursor_t {
 public:
  base64_decode_cursor_t(const char* first, const char* last, uint8_t flags = 0) noexcept
      : position_(first), end_(last), flags_(flags) {}

  // Decodes the next quantum into `out` and answers how many bytes it gave, 0 when the text
  // is exhausted. Throws qor::text::bad_base64_character_exception for a character out of
  // place and std::out_of_range for text that ends or goes on where it may not.
  uint32_t decode_quantum(uint8_t out[3]);

  // Characters not read yet, an upper bound of the text still to decode.
  uint32_t remaining() const noexcept { return static_cast<uint32_t>(end_ - position_); }

  static constexpr uint8_t padding_mark = 64;
  static constexpr uint8_t invalid_mark = 65;

 private:
  // Moves to the next character that is not skipped; clears more_ at the end of the text.
  void read_next() noexcept;

  const char* position_;
  const char* end_;
  uint8_t flags_;
  uint8_t next_ = invalid_mark;
  bool more_ = false;
};

// A reading position in bytes that yields their base64 sextets.
class base64_encode_cursor_t {
 public:
  base64_encode_cursor_t(const uint8_t* first, const uint8_t* last) noexcept : position_(first), end_(last) {}

  // Sextets of the next 3 bytes (fewer at the tail) into `out`: 4 for 3 bytes, 3 for 2, 2
  // for 1; 0 at the end.
  uint32_t encode_group(uint8_t out[4]) noexcept;

  uint32_t remaining() const noexcept { return static_cast<uint32_t>(end_ - position_); }

 private:
  const uint8_t* position_;
  const uint8_t* end_;
};

}  // namespace qor::text::detail
