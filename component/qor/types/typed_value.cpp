/*
 * Builds typed values whose storage is a block from the process heap and whose copying and
 * destroying go through the generic descriptor walkers. Integers get fixed descriptors defined
 * here. The copy constructor sizes a new block from the source's descriptor and fills it with
 * copy_one. The destructor runs destroy_one before freeing the block. A move hands over the
 * descriptor, block and tag and leaves the source as the empty value.
 */
#include "qor/types/typed_value.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

namespace qor::types {

namespace {

constexpr uint8_t empty_code[] = {kinds::primitive, primitives::empty};
constexpr uint8_t int32_code[] = {kinds::primitive, primitives::int32};
constexpr uint8_t uint32_code[] = {kinds::primitive, primitives::uint32};

constexpr type_descriptor_t empty_type{nullptr, 0, 0x1F, empty_code, sizeof empty_code};
constexpr type_descriptor_t int32_type{nullptr, 4, 0x1E, int32_code, sizeof int32_code};
constexpr type_descriptor_t uint32_type{nullptr, 4, 0x1E, uint32_code, sizeof uint32_code};

void* allocate_storage(uint32_t size) {
  // A zero-size type gets no block, so a null storage means nothing to copy, destroy or free.
  if (size == 0) return nullptr;
  void* const block = HeapAlloc(GetProcessHeap(), 0, size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* stored_integer(uint32_t bits) {
  void* const block = allocate_storage(4);
  std::memcpy(block, &bits, 4);
  return block;
}

}  // namespace

typed_value_t::typed_value_t() noexcept : descriptor_(empty_type), storage_(nullptr), tag_(value_tags::empty) {}

// The value is cast to uint32 for storing, so -1 is kept as the same four bytes as 0xFFFFFFFF.
typed_value_t::typed_value_t(int32_t value)
    : descriptor_(int32_type), storage_(stored_integer(static_cast<uint32_t>(value))), tag_(value_tags::int32) {}

typed_value_t::typed_value_t(uint32_t value)
    : descriptor_(uint32_type), storage_(stored_integer(value)), tag_(value_tags::uint32) {}

typed_value_t::typed_value_t(const typed_value_t& other)
    : descriptor_(other.descriptor_), storage_(allocate_storage(other.descriptor_.size)), tag_(other.tag_) {
  if (storage_ == nullptr) return;
  try {
    copy_one(descriptor_, storage_, other.storage_);
  } catch (...) {
    // copy_one has already undone any partial copy, so only the block is left to free before
    // rethrowing.
    HeapFree(GetProcessHeap(), 0, storage_);
    throw;
  }
}

typed_value_t::typed_value_t(typed_value_t&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, empty_type)),
      storage_(std::exchange(other.storage_, nullptr)),
      tag_(std::exchange(other.tag_, value_tags::empty)) {}

typed_value_t& typed_value_t::operator=(typed_value_t&& other) noexcept {
  // Moving into a local first makes a self-move harmless, and the local's destructor disposes of
  // the value this one held before.
  typed_value_t taken(std::move(other));
  swap(taken);
  return *this;
}

typed_value_t::~typed_value_t() {
  if (storage_ == nullptr) return;
  destroy_one(descriptor_, storage_);
  HeapFree(GetProcessHeap(), 0, storage_);
}

void typed_value_t::swap(typed_value_t& other) noexcept {
  std::swap(descriptor_, other.descriptor_);
  std::swap(storage_, other.storage_);
  std::swap(tag_, other.tag_);
}

}  // namespace qor::types
