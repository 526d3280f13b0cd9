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

// Overwrites the whole buffer of a framework string or vector: all of its capacity (and a
// string's terminator). Buffers it left on growing are not.
template <typename Container>
void secure_zero_container(Container& container) noexcept {
  using element = std::remove_reference_t<decltype(*container.data())>;
  constexpr size_t terminator_units = requires(const Container& c) { c.c_str(); } ? 1 : 0;
  if (container.data() == nullptr) return;
  secure_zero(container.data(), (container.capacity() + terminator_units) * sizeof(element));
}

// The same when a scope ends, for a container that may still move to a larger buffer: the
// buffer it has then is overwritten. Reserve before writing secrets.
template <typename Container>
class secure_zero_container_guard {
 public:
  explicit secure_zero_container_guard(Container& container) noexcept : container_(container) {}
  secure_zero_container_guard(const secure_zero_container_guard&) = delete;
  secure_zero_container_guard& operator=(const secure_zero_container_guard&) = delete;
  ~secure_zero_container_guard() { secure_zero_container(container_); }

 private:
  Container& container_;
};

}  // namespace qor::types
