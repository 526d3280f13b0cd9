#pragma once

#include <cstdint>

#include "qor/types/type_descriptor.h"

namespace qor::types {

// Tags by which a typed value is printed.
namespace value_tags {
inline constexpr uint32_t empty = 0;
inline constexpr uint32_t string8 = 7;
inline constexpr uint32_t string16 = 8;
inline constexpr uint32_t int32 = 20;
inline constexpr uint32_t uint32 = 21;
inline constexpr uint32_t int64 = 22;
inline constexpr uint32_t uint64 = 23;
}  // namespace value_tags

// A value with its run-time type: the descriptor, storage of exactly the type's size on the
// process heap (none for size 0) and a tag.
class typed_value_t {
 public:
  // The empty value, also what a moved-from value becomes.
  typed_value_t() noexcept;
  // Throw std::bad_alloc when the process heap has no 4 bytes.
  explicit typed_value_t(int32_t value);
  explicit typed_value_t(uint32_t value);
  typed_value_t(const typed_value_t& other);
  typed_value_t(typed_value_t&& other) noexcept;
  typed_value_t& operator=(typed_value_t&& other) noexcept;
  typed_value_t& operator=(const typed_value_t&) = delete;
  ~typed_value_t();

  void swap(typed_value_t& other) noexcept;

  const type_descriptor_t& descriptor() const noexcept { return descriptor_; }
  const void* data() const noexcept { return storage_; }
  uint32_t tag() const noexcept { return tag_; }

 private:
  type_descriptor_t descriptor_;
  void* storage_;
  uint32_t tag_;
};

inline void swap(typed_value_t& a, typed_value_t& b) noexcept { a.swap(b); }

}  // namespace qor::types
