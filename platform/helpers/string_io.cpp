/*
 * Exposes a caller-owned string8_t as a seekable byte stream with reference counting: Create
 * places the object on the object heap with one reference and counts it among the module's live
 * objects, and the last Release undoes both. Read and Write copy at position_ and advance it.
 * Write first grows the string through SetSize, so a write past the end zero-fills any gap. Seek
 * computes positions in 128 bits, and SetSize caps the string at UINT32_MAX bytes.
 */
#include "string_io.h"

#include <cstring>
#include <new>

#include "qor/exception/handle_exception.h"
#include "qor/module_objects.h"
#include "qor/object.h"

namespace qor::detail {

namespace {
constexpr uint64_t max_string_bytes = UINT32_MAX;
}  // namespace

result_t string_io_t::Create(string8_t& target, IIO** out, IServiceLocator* locator) noexcept {
  try {
    void* const memory = ObjectHeapAlloc(sizeof(string_io_t));
    module_object_count_increment();
    *out = ::new (memory) string_io_t(target);
    return results::ok;
  } catch (...) {
    return HandleCurrentException(locator, construction_failure_prefix);
  }
}

uint32_t string_io_t::AddRef() { return static_cast<uint32_t>(++references_); }

uint32_t string_io_t::Release() {
  const int32_t left = --references_;
  if (left == 0) {
    this->~string_io_t();
    module_object_count_decrement();
    ObjectHeapFree(this);
  }
  return static_cast<uint32_t>(left);
}

result_t string_io_t::QueryInterface(uint32_t iid, void** out) {
  if (iid != 0 && iid != IIO::iid) {
    *out = nullptr;
    return results::no_interface;
  }
  AddRef();
  *out = static_cast<IIO*>(this);
  return results::ok;
}

result_t string_io_t::Read(void* buffer, uint32_t length, uint32_t* read) {
  const uint64_t size = target_->size();
  uint32_t count = 0;
  if (position_ < size) {
    const uint64_t left = size - position_;
    // Copies what remains, up to length; e.g. size 10, position 7, length 5 gives left 3 and count
    // 3. A position at or past the end reads 0 bytes and still answers ok.
    count = left < length ? static_cast<uint32_t>(left) : length;
    if (count != 0) std::memcpy(buffer, target_->data() + position_, count);
    position_ += count;
  }
  if (read) *read = count;
  return results::ok;
}

result_t string_io_t::Write(const void* data, uint32_t length, uint32_t* written) {
  const uint64_t end = position_ + length;
  // A sum that wraps past 2^64 asks SetSize for UINT64_MAX, which is over the cap, so it fails
  // before anything is copied. Otherwise, e.g. size 4, position 10, length 3 resizes to 13 and
  // zeroes bytes 4 to 9.
  const bool wraps = end < position_;
  if (wraps || end > target_->size()) {
    const result_t grown = SetSize(wraps ? UINT64_MAX : end);
    if (failed(grown)) return grown;
  }
  if (length != 0) std::memcpy(target_->data() + position_, data, length);
  position_ = end;
  if (written) *written = length;
  return results::ok;
}

result_t string_io_t::Seek(uint32_t origin, int64_t offset, uint64_t* position) {
  uint64_t base = 0;
  switch (origin) {
    case seek_begin:
      break;
    case seek_current:
      base = position_;
      break;
    case seek_end:
      base = target_->size();
      break;
    default:
      position_ = 0;
      if (position) *position = position_;
      return results::ok;
  }
  // The 128-bit sum means neither a negative offset nor a base near 2^64 can overflow; e.g.
  // position 5 with offset -6 from current gives -1, answers invalid_argument and keeps position
  // 5.
  const __int128 moved = static_cast<__int128>(base) + offset;
  if (moved < 0 || moved > static_cast<__int128>(UINT64_MAX)) return results::invalid_argument;
  position_ = static_cast<uint64_t>(moved);
  if (position) *position = position_;
  return results::ok;
}

result_t string_io_t::GetPosition(uint64_t* position) {
  *position = position_;
  return results::ok;
}

result_t string_io_t::GetSize(uint64_t* size) {
  *size = target_->size();
  return results::ok;
}

result_t string_io_t::SetSize(uint64_t size) {
  // Checked before the resize, so an oversized request never reaches the string. position_ is left
  // as it is, so after a shrink Read returns 0 bytes.
  if (size > max_string_bytes) return results::out_of_memory;
  if (size == target_->size()) return results::ok;
  try {
    target_->resize(static_cast<string8_t::size_type>(size), '\0');
    return results::ok;
  } catch (...) {
    return TraceCurrentException(nullptr, nullptr);
  }
}

result_t string_io_t::Flush() { return results::ok; }

}  // namespace qor::detail
