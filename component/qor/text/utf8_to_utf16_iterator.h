#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "qor/types/string.h"

namespace qor::text::detail {

// One lenient decoding step: the code point of the sequence at `position`, U+FFFD for an
// invalid lead byte, a truncated or overlong sequence or continuation bytes that are not all
// 10xxxxxx. The cursor always moves past the bytes consumed. Surrogate values and values
// above 0x10FFFF pass as they are.
uint32_t utf8_decode_step(const char*& position, const char* end) noexcept;

// Walks UTF-8 bytes as UTF-16 units, never failing: bad sequences read as U+FFFD, code
// points above 0xFFFF as surrogate pairs.
class utf8_to_utf16_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char16_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const char16_t*;
  using reference = char16_t;

  // The end of the range.
  utf8_to_utf16_iterator() noexcept = default;
  utf8_to_utf16_iterator(const char* first, const char* last) noexcept : position_(first), end_(last) { fetch_next(); }

  char16_t operator*() const noexcept { return pending_[index_]; }
  utf8_to_utf16_iterator& operator++() noexcept {
    if (++index_ == 2) fetch_next();
    return *this;
  }
  utf8_to_utf16_iterator operator++(int) noexcept {
    utf8_to_utf16_iterator before = *this;
    ++*this;
    return before;
  }

  // Every iterator that has handed out its last unit equals the end iterator.
  friend bool operator==(const utf8_to_utf16_iterator& a, const utf8_to_utf16_iterator& b) noexcept {
    if (a.index_ == 2 || b.index_ == 2) return a.index_ == b.index_;
    return a.position_ == b.position_ && a.index_ == b.index_;
  }

  // Refills the pending units from the next code point; nothing is pending at the end.
  void fetch_next() noexcept;

 private:
  const char* position_ = nullptr;
  const char* end_ = nullptr;
  char16_t pending_[2] = {0, 0};
  // The next pending unit to hand out; 2 when nothing is pending.
  uint32_t index_ = 2;
};

}  // namespace qor::text::detail

namespace qor::text {

// The UTF-8 bytes of `text` (its length bounds them, not a 0 byte) as UTF-16, never failing:
// each bad sequence becomes U+FFFD. The result has no allocator.
string16_t utf8_to_utf16_string(const string8_t& text);

}  // namespace qor::text
