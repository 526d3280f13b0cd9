/*
 * Owns one structure that is made and copied through its descriptor's type operations and freed
 * through the held allocator. Construction, copying and emplace all call Create: with a null
 * source it makes a default instance, and with the source object it makes a deep copy. Release
 * goes through destroy_object, which runs Destroy and then Free. A copy is fully built before
 * reset swaps it in, so a failed copy leaves the holder as it was. A move hands over all three
 * words and leaves the source empty.
 */
#include "qor/any_struct.h"

#include <new>
#include <utility>

namespace qor {

anydescrptr_holder_t::anydescrptr_holder_t(const StructDescriptor* descriptor, IAllocator* allocator) {
  // A null descriptor and a failed Create both end in std::bad_alloc, before any member is set.
  void* const object = descriptor ? descriptor->typeOps->Create(nullptr, allocator) : nullptr;
  if (object == nullptr) throw std::bad_alloc();
  object_ = object;
  descriptor_ = descriptor;
  allocator_ = abi_v1_allocator(allocator);
}

anydescrptr_holder_t::anydescrptr_holder_t(const anydescrptr_holder_t& other) { assign(other); }

anydescrptr_holder_t::anydescrptr_holder_t(anydescrptr_holder_t&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)),
      descriptor_(std::exchange(other.descriptor_, nullptr)),
      allocator_(std::move(other.allocator_)) {}

anydescrptr_holder_t::~anydescrptr_holder_t() { destroy_object(); }

anydescrptr_holder_t& anydescrptr_holder_t::operator=(const anydescrptr_holder_t& other) {
  assign(other);
  return *this;
}

anydescrptr_holder_t& anydescrptr_holder_t::operator=(anydescrptr_holder_t&& other) noexcept {
  if (this != &other) {
    // The old contents move into a local, which destroys them when this scope ends, after this
    // holder has taken the other's words.
    anydescrptr_holder_t old(std::move(*this));
    object_ = std::exchange(other.object_, nullptr);
    descriptor_ = std::exchange(other.descriptor_, nullptr);
    allocator_ = std::move(other.allocator_);
  }
  return *this;
}

void anydescrptr_holder_t::assign(const anydescrptr_holder_t& source, IAllocator* allocator) {
  // An empty source empties this holder completely, dropping its descriptor and allocator as well.
  if (source.object_ == nullptr) {
    *this = anydescrptr_holder_t();
    return;
  }
  // With no allocator from either side, the copy could never be freed, so the next line refuses
  // it.
  IAllocator* const target_allocator = allocator ? allocator : source.allocator_.get();
  if (target_allocator == nullptr || source.descriptor_ == nullptr) throw std::bad_alloc();
  void* const copy = source.descriptor_->typeOps->Create(source.object_, target_allocator);
  if (copy == nullptr) throw std::bad_alloc();
  // The copy already exists, and reset is noexcept, so the old structure is destroyed only once
  // the new one is certain.
  reset(copy, source.descriptor_, target_allocator);
}

void anydescrptr_holder_t::emplace(const StructDescriptor* descriptor, IAllocator* allocator) {
  *this = anydescrptr_holder_t(descriptor, allocator);
}

void anydescrptr_holder_t::reset(void* object, const StructDescriptor* descriptor, IAllocator* allocator) noexcept {
  // The new allocator reference is taken before the old structure goes: both may be the same.
  abi_v1_allocator kept(allocator);
  // Resetting to the object already held keeps it alive instead of destroying what is about to be
  // stored.
  if (object != object_) destroy_object();
  object_ = object;
  descriptor_ = descriptor;
  allocator_.swap(kept);
}

void anydescrptr_holder_t::destroy_object() noexcept {
  void* const object = std::exchange(object_, nullptr);
  // Without an allocator the object is only forgotten: no Destroy and no Free.
  if (object == nullptr || allocator_.get() == nullptr) return;
  if (descriptor_ != nullptr) descriptor_->typeOps->Destroy(object);
  allocator_.get()->Free(object);
}

anyptr_t anydescrptr_holder_t::get_anyptr() const noexcept {
  // The serId is 0 when there is no descriptor.
  return anyptr_t{object_, descriptor_ ? descriptor_->serId : 0u, 0u};
}

}  // namespace qor
