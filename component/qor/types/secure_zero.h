#pragma once

#include <cstddef>
#include <type_traits>

namespace qor::types {

// Overwrites `size` bytes with zeros in a way the compiler may not drop as a dead store.
void secure_zero(void* data, size_t size) noexcept;

// Overwrites a buffer that held secret or decoded data with zeros when the scope ends,
// whatever the exit path. The buffer must outlive the guard and stay where it is.
class secure_zero_guard {
 public:
  secure_zero_guard(void* data, size_t size) noexcept : data_(data), size_(size) {}
  secure_zero_guard(const secure_zero_guard&) = delete;
  secure_zero_guard& operator=(const secure_zero_guard&) = delete;
  ~secure_zero_guard() { secure_zero(data_, size_); }

 private:
  void* data_;
  size_t size_;
};

// The same for a framework string or vector that may still move to a larger buffer: the
// buffer it has when the scope ends is overwritten, all of its capacity (and a string's
// terminator). Buffers it left on growing are not; reserve before writing secrets.
template <typename Container>
class secure_zero_container_guard {
 public:
  explicit secure_zero_container_guard(Container& container) noexcept : container_(container) {}
  secure_zero_container_guard(const secure_zero_container_guard&) = delete;
  secure_zero_container_guard& operator=(const secure_zero_container_guard&) = delete;
  ~secure_zero_container_guard() {
    using element = std::remove_reference_t<decltype(*container_.data())>;
    secure_zero(container_.data(), (container_.capacity() + terminator_units) * sizeof(element));
  }

 private:
  static constexpr size_t terminator_units = requires(const Container& c) { c.c_str(); } ? 1 : 0;

  Container& container_;
};

}  // namespace qor::types
