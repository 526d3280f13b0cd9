#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qor::detail {

// A compact text for the exception and trace text machinery; its blocks come from the
// process heap, never from the host allocator.
//
// Inline mode keeps up to `inline_capacity` units in the first 12 bytes; the unit after them
// holds inline_capacity - size, so a full inline text ends with that unit as its terminator.
// Heap mode is marked by bit 7 of byte 11. Its words are the data pointer (+0), the number of
// allocated units halved with bit 31 set (+8, so that byte 11 carries the mark) and the size
// in units (+12); a 64-bit pointer does not leave room for them in 12 bytes.
template <typename Unit>
class small_basic_string_t {
 public:
  using size_type = uint32_t;

  static constexpr size_type inline_capacity = 12 / sizeof(Unit) - 1;

  small_basic_string_t() noexcept { set_inline_size(0); }
  small_basic_string_t(const Unit* text, size_type n) : small_basic_string_t() { append(text, n); }
  explicit small_basic_string_t(std::basic_string_view<Unit> text) : small_basic_string_t() { append(text); }
  small_basic_string_t(const small_basic_string_t& other) : small_basic_string_t() { append(other.view()); }
  small_basic_string_t(small_basic_string_t&& other) noexcept : small_basic_string_t() { swap(other); }
  ~small_basic_string_t() { release(); }

  small_basic_string_t& operator=(const small_basic_string_t& other) {
    if (this != &other) {
      small_basic_string_t copy(other);
      swap(copy);
    }
    return *this;
  }
  small_basic_string_t& operator=(small_basic_string_t&& other) noexcept {
    if (this != &other) {
      small_basic_string_t taken(std::move(other));
      swap(taken);
    }
    return *this;
  }

  // Growth failures, the size limit included, throw std::bad_alloc and change nothing. The
  // text may come from this very string.
  void append(const Unit* text, size_type n) { insert(size(), text, n); }
  void append(std::basic_string_view<Unit> text);
  void append(size_type n, Unit fill) { insert(size(), n, fill); }
  void push_back(Unit unit) { append(&unit, 1); }
  // `pos` beyond the end throws std::out_of_range.
  void insert(size_type pos, const Unit* text, size_type n);
  void insert(size_type pos, size_type n, Unit fill);
  void clear() noexcept;

  // Neither mode points into the object, so the representations just change places.
  void swap(small_basic_string_t& other) noexcept { std::swap(units_, other.units_); }

  bool is_inline() const noexcept { return (reinterpret_cast<const unsigned char*>(units_)[11] & 0x80) == 0; }
  size_type size() const noexcept;
  // Units that fit without growing, without the terminator.
  size_type capacity() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Unit* data() const noexcept;
  const Unit* c_str() const noexcept { return data(); }
  std::basic_string_view<Unit> view() const noexcept { return {data(), size()}; }
  operator std::basic_string_view<Unit>() const noexcept { return view(); }

 private:
  static constexpr size_type size_limit = UINT32_MAX / sizeof(Unit) - 2;
  static constexpr size_type doubling_limit = UINT32_MAX / sizeof(Unit) / 2 - 1;
  static constexpr uint32_t heap_mark = 0x80000000u;

  struct heap_words {
    Unit* data;
    uint32_t half_count;
    uint32_t size;
  };

  Unit* mutable_data() noexcept { return const_cast<Unit*>(data()); }
  heap_words heap() const noexcept { return std::bit_cast<heap_words>(units_); }
  void set_heap(const heap_words& words) noexcept;
  void set_inline_size(size_type n) noexcept;
  // Makes room for n units at pos (tail and terminator moved up, size grown); null when the
  // text cannot grow, nothing changed then.
  Unit* open_gap(size_type pos, size_type n) noexcept;
  void release() noexcept;

  alignas(void*) Unit units_[16 / sizeof(Unit)] = {};
};

using small_string_t = small_basic_string_t<char>;
using small_u16string_t = small_basic_string_t<char16_t>;

extern template class small_basic_string_t<char>;
extern template class small_basic_string_t<char16_t>;

static_assert(std::endian::native == std::endian::little, "the heap mark is the top byte of the half-count word");

}  // namespace qor::detail
