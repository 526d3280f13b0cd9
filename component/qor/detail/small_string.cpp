/*
 * Implements the small-string type for 8-bit and 16-bit units. Short text lives in the object's
 * own unit array, and longer text in a process-heap block described by words copied over that
 * array. Inline, the last unit counts the spare units. On the heap, the words hold the block, half
 * its unit count with a mark bit, and the size. Insertion goes through open_gap, which makes room
 * at a position, in place or in a new block, and leaves the gap for the caller to fill; capacity
 * always keeps one unit for the terminating zero.
 */
#include "qor/detail/small_string.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

namespace qor::detail {

template <typename Unit>
typename small_basic_string_t<Unit>::size_type small_basic_string_t<Unit>::size() const noexcept {
  // Inline, the last unit holds the spare count, so a full string stores 0 there, which also ends
  // the text.
  if (is_inline()) return inline_capacity - static_cast<size_type>(units_[inline_capacity]);
  return heap().size;
}

template <typename Unit>
typename small_basic_string_t<Unit>::size_type small_basic_string_t<Unit>::capacity() const noexcept {
  if (is_inline()) return inline_capacity;
  // Example: a half count of 8 means 16 allocated units, one of them for the terminator, so the
  // capacity is 15.
  return 2 * (heap().half_count & ~heap_mark) - 1;
}

template <typename Unit>
const Unit* small_basic_string_t<Unit>::data() const noexcept {
  return is_inline() ? units_ : heap().data;
}

template <typename Unit>
void small_basic_string_t<Unit>::set_heap(const heap_words& words) noexcept {
  // The heap words overlay the unit array, hence a byte copy.
  std::memcpy(static_cast<void*>(units_), &words, sizeof(words));
}

template <typename Unit>
void small_basic_string_t<Unit>::set_inline_size(size_type n) noexcept {
  units_[n] = Unit();
  units_[inline_capacity] = static_cast<Unit>(inline_capacity - n);
}

template <typename Unit>
void small_basic_string_t<Unit>::release() noexcept {
  // Only frees the block and leaves the words as they are; callers write new ones.
  if (!is_inline()) HeapFree(GetProcessHeap(), 0, heap().data);
}

template <typename Unit>
void small_basic_string_t<Unit>::clear() noexcept {
  if (is_inline()) {
    set_inline_size(0);
    return;
  }
  // A heap string keeps its block and capacity when cleared.
  heap_words words = heap();
  words.size = 0;
  words.data[0] = Unit();
  set_heap(words);
}

template <typename Unit>
Unit* small_basic_string_t<Unit>::open_gap(size_type pos, size_type n) noexcept {
  const size_type old_size = size();
  const size_type old_capacity = capacity();
  // Written as a subtraction so that old_size + n cannot wrap.
  if (n > size_limit - old_size) return nullptr;
  const size_type new_size = old_size + n;
  Unit* const old_data = mutable_data();

  if (new_size <= old_capacity) {
    // The tail shifts right by n within the same buffer, hence memmove; the gap is left for the
    // caller to fill.
    std::memmove(old_data + pos + n, old_data + pos, (old_size - pos) * sizeof(Unit));
    if (is_inline()) {
      set_inline_size(new_size);
    } else {
      heap_words words = heap();
      words.size = new_size;
      old_data[new_size] = Unit();
      set_heap(words);
    }
    return old_data + pos;
  }

  // Capacity doubles unless it is already past doubling_limit or the request is at least as large,
  // and then it grows exactly. Example: capacity 15 with n = 3 gives 30; with n = 20 it gives 35.
  const uint64_t new_capacity = (old_capacity > doubling_limit || n >= old_capacity)
                                    ? uint64_t{old_capacity} + n
                                    : uint64_t{old_capacity} * 2;
  // One unit for the terminator, rounded up to even: 30 becomes 32 units (capacity 31), and 35
  // becomes 36.
  const uint64_t allocated_units = (new_capacity + 2) & ~uint64_t{1};
  // The half count must stay below the mark bit it shares a word with.
  if (allocated_units / 2 >= heap_mark) return nullptr;
  auto block = static_cast<Unit*>(HeapAlloc(GetProcessHeap(), 0, allocated_units * sizeof(Unit)));
  // Nothing has been changed yet, so a failure leaves the string as it was.
  if (block == nullptr) return nullptr;

  std::memcpy(block, old_data, pos * sizeof(Unit));
  std::memcpy(block + pos + n, old_data + pos, (old_size - pos) * sizeof(Unit));
  block[new_size] = Unit();
  // The old block is freed only after both parts are copied out of it.
  release();
  set_heap({block, static_cast<uint32_t>(allocated_units / 2) | heap_mark, new_size});
  return block + pos;
}

template <typename Unit>
void small_basic_string_t<Unit>::append(std::basic_string_view<Unit> text) {
  // Checked before the length is narrowed to size_type.
  if (text.size() > size_limit) throw std::bad_alloc();
  append(text.data(), static_cast<size_type>(text.size()));
}

template <typename Unit>
void small_basic_string_t<Unit>::insert(size_type pos, const Unit* text, size_type n) {
  if (pos > size()) throw std::out_of_range("qor::detail::small_string_t::insert");
  if (n == 0) return;
  const std::less_equal<const Unit*> at_most;
  // If the text lies in this string's own buffer, it is copied first, because opening the gap
  // moves or replaces that buffer; std::less_equal orders even unrelated pointers.
  if (at_most(data(), text) && at_most(text, data() + capacity())) {
    const small_basic_string_t piece(text, n);
    insert(pos, piece.data(), n);
    return;
  }
  Unit* const gap = open_gap(pos, n);
  // Either the size limit or a failed allocation; the string is unchanged in both cases.
  if (gap == nullptr) throw std::bad_alloc();
  std::memcpy(gap, text, n * sizeof(Unit));
}

template <typename Unit>
void small_basic_string_t<Unit>::insert(size_type pos, size_type n, Unit fill) {
  if (pos > size()) throw std::out_of_range("qor::detail::small_string_t::insert");
  if (n == 0) return;
  Unit* const gap = open_gap(pos, n);
  if (gap == nullptr) throw std::bad_alloc();
  std::fill(gap, gap + n, fill);
}

// The members are defined only here, so only these two unit types link.
template class small_basic_string_t<char>;
template class small_basic_string_t<char16_t>;

}  // namespace qor::detail
