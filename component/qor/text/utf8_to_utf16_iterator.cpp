/*
 * Decodes UTF-8 one sequence at a time through a table keyed by the lead byte, and feeds each code
 * point to the iterator, which hands out one or two UTF-16 units for it.
 */
#include "qor/text/utf8_to_utf16_iterator.h"

#include "qor/text/code_point.h"

namespace qor::text::detail {

namespace {

// Rows by the lead byte's top five bits.
struct lead_row {
  uint8_t continuation;  // 4 marks a byte that cannot lead
  uint8_t mask;
  uint32_t minimum;
};

constexpr lead_row ascii{0, 0x7F, 0};
constexpr lead_row invalid{4, 0, 0};
constexpr lead_row two{1, 0x1F, 0x80};
constexpr lead_row three{2, 0x0F, 0x800};
constexpr lead_row four{3, 0x07, 0x10000};

// Index is lead >> 3: 0x00-0x7F ASCII, 0x80-0xBF cannot lead, 0xC0-0xDF two bytes, 0xE0-0xEF
// three, 0xF0-0xF7 four, 0xF8-0xFF invalid.
constexpr lead_row rows[32] = {
    ascii,   ascii,   ascii,   ascii,   ascii,   ascii,   ascii, ascii,  ascii,  ascii,   ascii,
    ascii,   ascii,   ascii,   ascii,   ascii,   invalid, invalid, invalid, invalid, invalid, invalid,
    invalid, invalid, two,     two,     two,     two,     three, three,  four,   invalid,
};

}  // namespace

uint32_t utf8_decode_step(const char*& position, const char* end) noexcept {
  const auto lead = static_cast<unsigned char>(*position++);
  const lead_row& row = rows[lead >> 3];
  if (row.continuation == 4) return replacement_character;
  uint32_t value = lead & row.mask;
  uint32_t all_continuations = 0;
  for (uint32_t i = 0; i < row.continuation; ++i) {
    if (position == end) return replacement_character;
    const auto byte = static_cast<unsigned char>(*position++);
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte & 0x3F);
    all_continuations |= byte;
  }
  // The OR of the continuation bytes must read 10 in its top two bits, so any continuation with
  // bit 6 set fails.
  if (row.continuation != 0 && (all_continuations & 0xC0) != 0x80) return replacement_character;
  // Rejects overlong forms: C0 80 yields 0, below the two-byte minimum 0x80.
  if (value < row.minimum) return replacement_character;
  return value;
}

void utf8_to_utf16_iterator::fetch_next() noexcept {
  if (position_ == end_) {
    index_ = 2;
    return;
  }
  const uint32_t code_point = utf8_decode_step(position_, end_);
  const surrogates_t units = surrogates(code_point);
  if (units.single) {
    // A single unit goes in slot 1 so the next increment reaches 2 and fetches again; a pair
    // starts at slot 0.
    pending_[1] = char16_t(code_point);
    index_ = 1;
  } else {
    pending_[0] = char16_t(units.high);
    pending_[1] = char16_t(units.low);
    index_ = 0;
  }
}

}  // namespace qor::text::detail

namespace qor::text {

string16_t utf8_to_utf16_string(const string8_t& text) {
  string16_t converted;
  for (detail::utf8_to_utf16_iterator unit(text.data(), text.data() + text.size()), end; unit != end; ++unit)
    converted.push_back(*unit);
  return converted;
}

}  // namespace qor::text
