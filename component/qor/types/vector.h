#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "qor/allocator.h"

namespace qor::types {

namespace vector_errors {
inline constexpr const char reserve[] = "vector::reserve";
inline constexpr const char append[] = "vector::append";
inline constexpr const char insert[] = "vector::insert";
inline constexpr const char construct[] = "construct";
}  // namespace vector_errors

// The framework vector: storage from its allocator handle, sizes limited so that the storage
// never passes 0xFFFFFFFF bytes. A vector that never allocated holds three null pointers.
template <typename T>
class vector_t {
 public:
  using value_type = T;
  using size_type = uint32_t;
  using iterator = T*;
  using const_iterator = const T*;

  static constexpr size_type max_size = UINT32_MAX / sizeof(T);

  vector_t() noexcept = default;
  explicit vector_t(const abi_v1_allocator& allocator) noexcept : allocator_(allocator) {}
  // Empty, with room for exactly `capacity` elements.
  vector_t(const abi_v1_allocator& allocator, size_type capacity) : allocator_(allocator) { reserve(capacity); }
  vector_t(std::initializer_list<T> elements, const abi_v1_allocator& allocator = {}) : allocator_(allocator) {
    append(elements.begin(), elements.end());
  }
  // Exactly as many elements as the source holds, from the source's allocator.
  vector_t(const vector_t& other) : allocator_(other.allocator_) {
    const size_t n = other.size();
    if (n > max_size) throw std::length_error(vector_errors::construct);
    if (n == 0) return;
    T* const block = allocator_.allocate_n<T>(n);
    try {
      std::uninitialized_copy(other.begin_, other.end_, block);
    } catch (...) {
      free_storage(block, static_cast<size_type>(n));
      throw;
    }
    begin_ = block;
    end_ = block + n;
    capacity_end_ = end_;
  }
  // The source keeps its allocator and is left without storage.
  vector_t(vector_t&& other) noexcept
      : begin_(std::exchange(other.begin_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        capacity_end_(std::exchange(other.capacity_end_, nullptr)),
        allocator_(other.allocator_) {}

  ~vector_t() {
    destroy_range(begin_, end_);
    free_storage(begin_, capacity());
  }

  // Copies from the source's allocator, then takes the copy over.
  vector_t& operator=(const vector_t& other) {
    if (this != &other) {
      vector_t copy(other);
      swap(copy);
    }
    return *this;
  }
  // The source receives this vector's emptied storage and its allocator.
  vector_t& operator=(vector_t&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }

  void swap(vector_t& other) noexcept {
    allocator_.swap(other.allocator_);
    std::swap(begin_, other.begin_);
    std::swap(end_, other.end_);
    std::swap(capacity_end_, other.capacity_end_);
  }

  // Destroys the elements and keeps the storage.
  void clear() noexcept {
    destroy_range(begin_, end_);
    end_ = begin_;
  }

  // Room for exactly n elements when there is less.
  void reserve(size_type n) {
    if (n <= capacity()) return;
    if (n > max_size) throw std::length_error(vector_errors::reserve);
    T* const block = allocator_.allocate_n<T>(n);
    const size_type count = size();
    try {
      relocate(begin_, count, block);
    } catch (...) {
      free_storage(block, n);
      throw;
    }
    adopt(block, count, n);
  }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (end_ != capacity_end_) {
      ::new (static_cast<void*>(end_)) T(std::forward<Args>(args)...);
      return *end_++;
    }
    return emplace_back_growing(std::forward<Args>(args)...);
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Copies [first, last) to the end; the range may lie in this very vector.
  template <typename ForwardIt>
  void append(ForwardIt first, ForwardIt last) {
    const auto distance = std::distance(first, last);
    if (distance <= 0) return;
    if (static_cast<uint64_t>(distance) > max_size - size()) throw std::length_error(vector_errors::append);
    const auto n = static_cast<size_type>(distance);
    if (n <= static_cast<size_type>(capacity_end_ - end_)) {
      end_ = std::uninitialized_copy(first, last, end_);
      return;
    }
    grow(size(), n, vector_errors::append, [&](T* place) { std::uninitialized_copy(first, last, place); });
  }

  iterator insert(const_iterator position, const T& value) { return emplace(position, value); }
  iterator insert(const_iterator position, T&& value) { return emplace(position, std::move(value)); }
  template <typename... Args>
  iterator emplace(const_iterator position, Args&&... args) {
    const auto at = static_cast<size_type>(position - begin_);
    if (end_ == capacity_end_) {
      grow(at, 1, vector_errors::insert, [&](T* place) { ::new (static_cast<void*>(place)) T(std::forward<Args>(args)...); });
      return begin_ + at;
    }
    if (begin_ + at == end_) {
      ::new (static_cast<void*>(end_)) T(std::forward<Args>(args)...);
      ++end_;
      return begin_ + at;
    }
    shift_in(at, std::forward<Args>(args)...);
    return begin_ + at;
  }

  // Shrinking destroys the tail in ascending order; growing default-constructs the new
  // elements in place or, when they do not fit, at their final place in new storage.
  void resize(size_type count) {
    const size_type current = size();
    if (count < current) {
      destroy_range(begin_ + count, end_);
      end_ = begin_ + count;
      return;
    }
    const size_type extra = count - current;
    if (extra == 0) return;
    if (extra <= static_cast<size_type>(capacity_end_ - end_)) {
      std::uninitialized_value_construct_n(end_, extra);
      end_ += extra;
      return;
    }
    grow(current, extra, vector_errors::append, [&](T* place) { std::uninitialized_value_construct_n(place, extra); });
  }

  size_type size() const noexcept { return static_cast<size_type>(end_ - begin_); }
  size_type capacity() const noexcept { return static_cast<size_type>(capacity_end_ - begin_); }
  bool empty() const noexcept { return begin_ == end_; }
  const abi_v1_allocator& get_allocator() const noexcept { return allocator_; }

  T* data() noexcept { return begin_; }
  const T* data() const noexcept { return begin_; }
  T* begin() noexcept { return begin_; }
  T* end() noexcept { return end_; }
  const T* begin() const noexcept { return begin_; }
  const T* end() const noexcept { return end_; }
  T& operator[](size_t i) noexcept { return begin_[i]; }
  const T& operator[](size_t i) const noexcept { return begin_[i]; }
  T& front() noexcept { return *begin_; }
  const T& front() const noexcept { return *begin_; }
  T& back() noexcept { return end_[-1]; }
  const T& back() const noexcept { return end_[-1]; }

  friend bool operator==(const vector_t& a, const vector_t& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

  // Capacity after growing a vector of `size` elements by `n` that do not fit: size + n when
  // n exceeds the size, else twice the size, never below 4 and never beyond the limit.
  static size_type grown_capacity(size_type size, size_type n) noexcept {
    uint64_t capacity = size < n ? uint64_t{size} + n : uint64_t{size} * 2;
    if (capacity < 4) capacity = 4;
    return static_cast<size_type>(capacity > max_size ? max_size : capacity);
  }

 private:
  static constexpr bool relocates_bytewise = std::is_trivially_copyable_v<T>;
  // A type that moves a run of its objects itself, by their bytes and then what points into
  // them, ends the originals with no move and no destroy of each. Only a `relocate` of T's
  // very own objects counts: one that a derived type inherits would move the base's bytes.
  static constexpr bool relocates_itself = requires {
    requires std::is_same_v<decltype(&T::relocate), void (*)(T*, size_t, T*) noexcept>;
  };
  // A move that cannot fail ends its original at once: one pass over the elements, as
  // std::vector relocates, instead of a second pass that destroys the emptied originals.
  static constexpr bool relocates_in_one_pass =
      !relocates_bytewise && !relocates_itself && std::is_nothrow_move_constructible_v<T>;
  static constexpr bool relocates_by_move = std::is_nothrow_move_constructible_v<T> || !std::is_copy_constructible_v<T>;
  // After a relocation, the originals still need destroying.
  static constexpr bool originals_remain = !relocates_bytewise && !relocates_itself && !relocates_in_one_pass;

  static void destroy_range(T* first, T* last) noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) std::destroy(first, last);
  }

  void free_storage(T* block, size_type capacity) const noexcept {
    if (block) allocator_.deallocate(block, static_cast<uint32_t>(capacity * sizeof(T)), alignof(T));
  }

  // Builds n elements at `to` from those at `from`. Unless originals_remain, nothing is left
  // at `from` to destroy; otherwise the originals stay until `adopt` destroys them, so a
  // throwing copy leaves them untouched (the partial copies are undone).
  static void relocate(T* from, size_type n, T* to) {
    if (n == 0) return;
    if constexpr (relocates_bytewise) {
      std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
    } else if constexpr (relocates_itself) {
      T::relocate(from, n, to);
    } else if constexpr (relocates_in_one_pass) {
      for (size_type i = 0; i < n; ++i) {
        ::new (static_cast<void*>(to + i)) T(std::move(from[i]));
        from[i].~T();
      }
    } else if constexpr (relocates_by_move) {
      std::uninitialized_move(from, from + n, to);
    } else {
      std::uninitialized_copy(from, from + n, to);
    }
  }

  // Takes `block` as the storage, holding `count` relocated elements; the old elements that
  // remain are destroyed and their storage freed.
  void adopt(T* block, size_type count, size_type capacity) noexcept {
    if constexpr (originals_remain) destroy_range(begin_, end_);
    free_storage(begin_, this->capacity());
    begin_ = block;
    end_ = block + count;
    capacity_end_ = block + capacity;
  }

  // Out of line, so that a loop of appends keeps its fast path small.
  template <typename... Args>
  [[gnu::noinline]] T& emplace_back_growing(Args&&... args) {
    const size_type at = size();
    grow(at, 1, vector_errors::append, [&](T* place) { ::new (static_cast<void*>(place)) T(std::forward<Args>(args)...); });
    return begin_[at];
  }

  // Inserts inside the elements when the storage has room. The element is built first: the
  // arguments may refer to elements that are about to move.
  template <typename... Args>
  void shift_in(size_type at, Args&&... args) {
    T value(std::forward<Args>(args)...);
    ::new (static_cast<void*>(end_)) T(std::move(end_[-1]));
    ++end_;
    std::move_backward(begin_ + at, end_ - 2, end_ - 1);
    begin_[at] = std::move(value);
  }

  // Moves to new storage with n new elements at index `at`, built by `construct` at their
  // final place before the old elements move around them. Any failure leaves the vector as
  // it was.
  template <typename Construct>
  void grow(size_type at, size_type n, const char* what, Construct&& construct) {
    const size_type count = size();
    if (n > max_size - count) throw std::length_error(what);
    const size_type capacity = grown_capacity(count, n);
    T* const block = allocator_.allocate_n<T>(capacity);
    try {
      construct(block + at);
    } catch (...) {
      free_storage(block, capacity);
      throw;
    }
    try {
      relocate(begin_, at, block);
      try {
        relocate(begin_ + at, count - at, block + at + n);
      } catch (...) {
        if constexpr (originals_remain) destroy_range(block, block + at);
        throw;
      }
    } catch (...) {
      destroy_range(block + at, block + at + n);
      free_storage(block, capacity);
      throw;
    }
    adopt(block, count + n, capacity);
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* capacity_end_ = nullptr;
  abi_v1_allocator allocator_;
};

template <typename T>
void swap(vector_t<T>& a, vector_t<T>& b) noexcept {
  a.swap(b);
}

}  // namespace qor::types

namespace qor {

template <typename T>
using vector_t = types::vector_t<T>;
using blob_t = types::vector_t<uint8_t>;

}  // namespace qor
