#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qor/allocator.h"
#include "qor/types/string_view.h"

namespace qor::types {

namespace string_errors {
inline constexpr const char reserve_extra[] = "qor::basic_string_t::reserve_extra()";
inline constexpr const char resize_extra_at[] = "qor::basic_string_t::resize_extra_at";
inline constexpr const char insert[] = "qor::basic_string_t::insert";
inline constexpr const char constructor[] = "qor::basic_string_t constructor";
inline constexpr const char fill_constructor[] = "qor::basic_string_t fill constructor";
inline constexpr const char append[] = "qor::basic_string_t::append()";
}  // namespace string_errors

// The framework string. Short texts live in the object's own buffer; inline mode is nothing
// but `data_` pointing at that buffer, so every move or copy re-points its target. The text
// is always terminated at data_[size_]. Heap blocks come from, and go back to, the string's
// allocator handle.
template <typename CharT>
class basic_string_t {
  static constexpr uint32_t inline_bytes = 16;
  // Its copies do nothing for 0 units, whatever the pointer.
  using traits = std::char_traits<CharT>;

 public:
  using value_type = CharT;
  using size_type = uint32_t;
  using iterator = CharT*;
  using const_iterator = const CharT*;
  using view_type = basic_string_view_t<CharT>;

  static constexpr size_type inline_capacity = inline_bytes / sizeof(CharT) - 1;
  static constexpr size_type max_size = UINT32_MAX / sizeof(CharT) - 1;

  basic_string_t() noexcept { init_inline(); }
  explicit basic_string_t(const abi_v1_allocator& allocator) noexcept : allocator_(allocator) { init_inline(); }
  // A null text is the empty text.
  basic_string_t(const CharT* text, const abi_v1_allocator& allocator = {}) : basic_string_t(allocator) {
    const size_t length = text ? std::char_traits<CharT>::length(text) : 0;
    if (length > max_size) throw std::length_error(string_errors::constructor);
    fill_new(text, static_cast<size_type>(length));
  }
  basic_string_t(const CharT* text, size_t length, const abi_v1_allocator& allocator = {})
      : basic_string_t(allocator) {
    if (length > max_size) throw std::length_error(string_errors::constructor);
    fill_new(text, static_cast<size_type>(length));
  }
  explicit basic_string_t(view_type text, const abi_v1_allocator& allocator = {})
      : basic_string_t(text.data(), text.size(), allocator) {}
  template <typename InputIt>
    requires(!std::is_integral_v<InputIt>)
  basic_string_t(InputIt first, InputIt last, const abi_v1_allocator& allocator = {}) : basic_string_t(allocator) {
    append(first, last);
  }
  // Room for `capacity` units: inline when they fit, else a block of exactly capacity + 1.
  basic_string_t(const abi_v1_allocator& allocator, size_t capacity) : basic_string_t(allocator) {
    if (capacity <= inline_capacity) return;
    if (capacity > max_size) throw std::length_error(string_errors::constructor);
    data_ = allocate_block(static_cast<size_type>(capacity));
    capacity_ = static_cast<size_type>(capacity);
    data_[0] = CharT();
  }
  basic_string_t(size_t n, CharT unit, const abi_v1_allocator& allocator = {}) : basic_string_t(allocator) {
    if (n > max_size) throw std::length_error(string_errors::fill_constructor);
    resize(static_cast<size_type>(n), unit);
  }
  // n units of `other` from `pos`, cut at its end.
  basic_string_t(const basic_string_t& other, size_type pos, size_type n, const abi_v1_allocator& allocator = {})
      : basic_string_t(allocator) {
    if (pos > other.size_) throw std::out_of_range(string_errors::append);
    fill_new(other.data_ + pos, n < other.size_ - pos ? n : other.size_ - pos);
  }
  basic_string_t(const basic_string_t& other) : basic_string_t(other.allocator_) { fill_new(other.data_, other.size_); }
  // The source keeps its allocator and is left empty in inline mode.
  basic_string_t(basic_string_t&& other) noexcept : basic_string_t(other.allocator_) { take_text(other); }

  ~basic_string_t() { release_block(); }

  // Moves n strings into raw storage by their bytes and ends the originals, which are not
  // to be destroyed: heap blocks and allocator references change owner as they are, inline
  // texts are re-aimed at their new buffers. What a vector does on each growth.
  static void relocate(basic_string_t* from, size_t n, basic_string_t* to) noexcept {
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(basic_string_t));
    for (size_t i = 0; i < n; ++i) {
      if (from[i].is_inline()) to[i].data_ = to[i].inline_;
    }
  }

  basic_string_t& operator=(const basic_string_t& other) {
    if (this == &other) return *this;
    if (allocator_ == other.allocator_) {
      assign(other.data_, other.size_);
    } else {
      basic_string_t copy(other);
      swap(copy);
    }
    return *this;
  }
  basic_string_t& operator=(basic_string_t&& other) noexcept {
    if (this == &other) return *this;
    release_block();
    init_inline();
    allocator_ = other.allocator_;
    take_text(other);
    return *this;
  }
  basic_string_t& operator=(const CharT* text) { return assign(view_type(text)); }
  basic_string_t& operator=(view_type text) { return assign(text); }

  basic_string_t& assign(const CharT* text, size_type n) {
    if (n > size_) {
      resize_extra_at(size_, n - size_);
    } else {
      size_ = n;
    }
    std::memmove(data_, text, n * sizeof(CharT));
    data_[n] = CharT();
    return *this;
  }
  basic_string_t& assign(view_type text) { return assign(text.data(), text.size()); }

  // Never throws: false for a text beyond the limit or when the allocator has no block, the
  // string then unchanged. A new block is exactly as large as the text.
  template <typename ContiguousIt>
  bool try_assign(ContiguousIt first, ContiguousIt last) noexcept {
    const auto length = static_cast<size_t>(last - first);
    if (length > max_size) return false;
    const CharT* const text = std::to_address(first);
    if (capacity_ < length) {
      const auto block = static_cast<CharT*>(allocator_.allocate(block_bytes(length), sizeof(CharT)));
      if (block == nullptr) return false;
      std::memcpy(block, text, length * sizeof(CharT));
      release_block();
      data_ = block;
      capacity_ = static_cast<size_type>(length);
    } else {
      std::memmove(data_, text, length * sizeof(CharT));
    }
    size_ = static_cast<size_type>(length);
    data_[size_] = CharT();
    return true;
  }

  // The text may be a piece of this very string: the old block outlives the copy.
  basic_string_t& append(const CharT* text, size_type n) {
    if (n > capacity_ - size_) return append_growing(text, n);
    traits::move(data_ + size_, text, n);
    size_ += n;
    data_[size_] = CharT();
    return *this;
  }
  basic_string_t& append(const CharT* text) { return append(view_type(text)); }
  basic_string_t& append(view_type text) { return append(text.data(), text.size()); }
  basic_string_t& append(const basic_string_t& text) { return append(text.data_, text.size_); }
  template <typename InputIt>
    requires(!std::is_integral_v<InputIt>)
  basic_string_t& append(InputIt first, InputIt last) {
    const auto distance = std::distance(first, last);
    if (distance <= 0) return *this;
    if (static_cast<uint64_t>(distance) > max_size) throw std::length_error(string_errors::reserve_extra);
    const auto n = static_cast<size_type>(distance);
    retired_block retired(allocator_);
    reserve_extra(n, &retired.block);
    std::copy(first, last, data_ + size_);
    size_ += n;
    data_[size_] = CharT();
    return *this;
  }
  void push_back(CharT unit) { append(&unit, 1); }

  basic_string_t& operator+=(const basic_string_t& text) { return append(text); }
  basic_string_t& operator+=(view_type text) { return append(text); }
  basic_string_t& operator+=(const CharT* text) { return append(text); }
  basic_string_t& operator+=(CharT unit) {
    push_back(unit);
    return *this;
  }

  // Opens room for `n` units at `pos` and copies them there; the text may come from this
  // very string.
  basic_string_t& insert(size_type pos, const CharT* text, size_type n) {
    if (pos > size_) throw std::out_of_range(string_errors::insert);
    if (n > max_size - size_) throw std::length_error(string_errors::insert);
    if (n == 0) return *this;
    if (points_into_buffer(text)) {
      const basic_string_t piece(text, n, allocator_);
      return insert(pos, piece.data_, n);
    }
    resize_extra_at(pos, n);
    std::memcpy(data_ + pos, text, n * sizeof(CharT));
    return *this;
  }
  basic_string_t& insert(size_type pos, view_type text) { return insert(pos, text.data(), text.size()); }

  void reserve(size_type n) {
    if (capacity_ >= n) return;
    reserve_extra(n - size_);
    data_[size_] = CharT();
  }
  // Shrinking only moves the terminator.
  void resize(size_type n, CharT unit = CharT()) {
    if (n > capacity_) reserve_extra(n - size_);
    if (n > size_) traits::assign(data_ + size_, n - size_, unit);
    size_ = n;
    data_[n] = CharT();
  }
  void clear() noexcept {
    size_ = 0;
    data_[0] = CharT();
  }

  // Heap blocks change owner; inline texts change buffers.
  void swap(basic_string_t& other) noexcept {
    if (this == &other) return;
    allocator_.swap(other.allocator_);
    CharT* const mine = is_inline() ? nullptr : data_;
    CharT* const theirs = other.is_inline() ? nullptr : other.data_;
    CharT buffer[std::size(inline_)];
    std::memcpy(buffer, inline_, sizeof(inline_));
    std::memcpy(inline_, other.inline_, sizeof(inline_));
    std::memcpy(other.inline_, buffer, sizeof(inline_));
    data_ = theirs ? theirs : inline_;
    other.data_ = mine ? mine : other.inline_;
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Growth for n more units: nothing when they fit, else a larger block holding the text
  // (not yet terminated). With `retired`, a replaced heap block is handed to the caller to
  // free once it is done reading from it.
  void reserve_extra(size_type n, CharT** retired = nullptr) {
    if (n <= capacity_ - size_) return;
    if (n > max_size - size_) throw std::length_error(string_errors::reserve_extra);
    const size_type capacity = grown_capacity(size_ + n);
    CharT* const block = allocate_block(capacity);
    std::memcpy(block, data_, size_ * sizeof(CharT));
    replace_block(block, capacity, retired);
  }

  // Opens a gap of n units at pos, moving the tail and the terminator up; size grows by n.
  // The gap's content is left for the caller to write.
  void resize_extra_at(size_type pos, size_type n) {
    if (n <= capacity_ - size_) {
      std::memmove(data_ + pos + n, data_ + pos, (size_ - pos + 1) * sizeof(CharT));
    } else {
      if (n > max_size - size_) throw std::length_error(string_errors::resize_extra_at);
      const size_type capacity = grown_capacity(size_ + n);
      CharT* const block = allocate_block(capacity);
      std::memcpy(block, data_, pos * sizeof(CharT));
      std::memcpy(block + pos + n, data_ + pos, (size_ - pos + 1) * sizeof(CharT));
      replace_block(block, capacity, nullptr);
    }
    size_ += n;
  }

  int compare(view_type other) const noexcept { return detail::compare_units(data_, size_, other.data(), other.size()); }
  int compare(const CharT* text) const noexcept { return compare(view_type(text)); }

  const CharT* data() const noexcept { return data_; }
  CharT* data() noexcept { return data_; }
  const CharT* c_str() const noexcept { return data_; }
  size_type size() const noexcept { return size_; }
  size_type length() const noexcept { return size_; }
  size_type capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  const abi_v1_allocator& get_allocator() const noexcept { return allocator_; }
  // True while the text lives in the object's own buffer.
  bool is_inline() const noexcept { return data_ == inline_; }

  CharT* begin() noexcept { return data_; }
  CharT* end() noexcept { return data_ + size_; }
  const CharT* begin() const noexcept { return data_; }
  const CharT* end() const noexcept { return data_ + size_; }
  CharT& operator[](size_t i) noexcept { return data_[i]; }
  const CharT& operator[](size_t i) const noexcept { return data_[i]; }

  view_type view() const noexcept { return view_type(data_, size_); }
  operator view_type() const noexcept { return view(); }
  operator std::basic_string_view<CharT>() const noexcept { return {data_, size_}; }

  friend bool operator==(const basic_string_t& a, const basic_string_t& b) noexcept { return a.compare(b.view()) == 0; }
  friend bool operator==(const basic_string_t& a, const CharT* b) noexcept { return a.compare(b) == 0; }
  friend bool operator==(const basic_string_t& a, view_type b) noexcept { return a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(const basic_string_t& a, const basic_string_t& b) noexcept {
    return a.compare(b.view()) <=> 0;
  }

 private:
  // Frees a block replaced during an append once the units have been copied out of it.
  struct retired_block {
    explicit retired_block(const abi_v1_allocator& owner) noexcept : allocator(owner) {}
    ~retired_block() {
      if (block) allocator.deallocate(block, 0, sizeof(CharT));
    }
    retired_block(const retired_block&) = delete;
    retired_block& operator=(const retired_block&) = delete;

    const abi_v1_allocator& allocator;
    CharT* block = nullptr;
  };

  basic_string_t& append_growing(const CharT* text, size_type n) {
    retired_block retired(allocator_);
    reserve_extra(n, &retired.block);
    std::memcpy(data_ + size_, text, n * sizeof(CharT));
    size_ += n;
    data_[size_] = CharT();
    return *this;
  }

  // The text of a string just constructed empty and inline, in the block that appending it
  // would grow: one copy, no block to retire. n is within the limit.
  void fill_new(const CharT* text, size_type n) {
    if (n > inline_capacity) {
      const size_type capacity = grown_capacity(n);
      data_ = allocate_block(capacity);
      capacity_ = capacity;
    }
    traits::copy(data_, text, n);
    size_ = n;
    data_[n] = CharT();
  }

  void init_inline() noexcept {
    data_ = inline_;
    size_ = 0;
    capacity_ = inline_capacity;
    inline_[0] = CharT();
  }

  // Twice the capacity when that suffices, else exactly what is needed; never beyond the limit.
  size_type grown_capacity(size_type needed) const noexcept {
    const uint64_t doubled = uint64_t{capacity_} * 2;
    if (doubled < needed) return needed;
    return doubled > max_size ? max_size : static_cast<size_type>(doubled);
  }

  static uint32_t block_bytes(size_t capacity) noexcept { return static_cast<uint32_t>((capacity + 1) * sizeof(CharT)); }

  CharT* allocate_block(size_type capacity) const {
    auto block = static_cast<CharT*>(allocator_.allocate(block_bytes(capacity), sizeof(CharT)));
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }

  void replace_block(CharT* block, size_type capacity, CharT** retired) noexcept {
    CharT* const old = is_inline() ? nullptr : data_;
    data_ = block;
    capacity_ = capacity;
    if (old == nullptr) return;
    if (retired) {
      *retired = old;
    } else {
      allocator_.deallocate(old, 0, sizeof(CharT));
    }
  }

  void release_block() noexcept {
    if (!is_inline()) allocator_.deallocate(data_, block_bytes(capacity_), sizeof(CharT));
  }

  // Moves the text of `other` (this string being empty and inline), leaving `other` empty
  // and inline.
  void take_text(basic_string_t& other) noexcept {
    if (other.is_inline()) {
      std::memcpy(inline_, other.inline_, (other.size_ + 1) * sizeof(CharT));
    } else {
      data_ = other.data_;
      capacity_ = other.capacity_;
    }
    size_ = other.size_;
    other.init_inline();
  }

  bool points_into_buffer(const CharT* text) const noexcept {
    const std::less_equal<const CharT*> at_most;
    return at_most(data_, text) && at_most(text, data_ + capacity_);
  }

  CharT* data_;
  size_type size_;
  size_type capacity_;
  abi_v1_allocator allocator_;
  CharT inline_[inline_bytes / sizeof(CharT)];
};

template <typename CharT>
void swap(basic_string_t<CharT>& a, basic_string_t<CharT>& b) noexcept {
  a.swap(b);
}

template <typename CharT>
basic_string_t<CharT> operator+(basic_string_t<CharT> left, const CharT* right) {
  left.append(right);
  return basic_string_t<CharT>(std::move(left));
}

template <typename CharT>
basic_string_t<CharT> operator+(basic_string_t<CharT> left, const basic_string_t<CharT>& right) {
  left.append(right);
  return basic_string_t<CharT>(std::move(left));
}

extern template class basic_string_t<char>;
extern template class basic_string_t<char16_t>;
extern template class basic_string_t<char32_t>;

}  // namespace qor::types

namespace qor {

using string8_t = types::basic_string_t<char>;
using string16_t = types::basic_string_t<char16_t>;
using string8_view_t = types::basic_string_view_t<char>;
using string16_view_t = types::basic_string_view_t<char16_t>;

}  // namespace qor
