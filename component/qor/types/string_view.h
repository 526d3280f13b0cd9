#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace qor::types {

// A non-owning run of units; the text need not be terminated.
template <typename CharT>
class basic_string_view_t {
 public:
  using value_type = CharT;
  using size_type = uint32_t;

  constexpr basic_string_view_t() noexcept = default;
  constexpr basic_string_view_t(const CharT* data, size_type length) noexcept : data_(data), length_(length) {}
  // A null pointer is the empty text.
  constexpr basic_string_view_t(const CharT* text) noexcept
      : data_(text), length_(text ? static_cast<size_type>(std::char_traits<CharT>::length(text)) : 0) {}
  constexpr basic_string_view_t(std::basic_string_view<CharT> text) noexcept
      : data_(text.data()), length_(static_cast<size_type>(text.size())) {}

  constexpr const CharT* data() const noexcept { return data_; }
  constexpr size_type size() const noexcept { return length_; }
  constexpr size_type length() const noexcept { return length_; }
  constexpr bool empty() const noexcept { return length_ == 0; }
  constexpr const CharT* begin() const noexcept { return data_; }
  constexpr const CharT* end() const noexcept { return data_ + length_; }
  constexpr const CharT& operator[](size_t i) const noexcept { return data_[i]; }

  constexpr operator std::basic_string_view<CharT>() const noexcept { return {data_, length_}; }

 private:
  const CharT* data_ = nullptr;
  size_type length_ = 0;
};

namespace detail {

// Unsigned unit-wise order: 0 when equal, -1 or 1 from the first differing unit, a proper
// prefix being less.
template <typename CharT>
int compare_units(const CharT* a, uint32_t a_length, const CharT* b, uint32_t b_length) noexcept {
  using unit = std::make_unsigned_t<CharT>;
  const uint32_t common = a_length < b_length ? a_length : b_length;
  for (uint32_t i = 0; i < common; ++i) {
    const unit x = static_cast<unit>(a[i]);
    const unit y = static_cast<unit>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a_length == b_length) return 0;
  return a_length < b_length ? -1 : 1;
}

}  // namespace detail

}  // namespace qor::types
