/*
 * Supplies what stream readers and writers share. It looks up the two interfaces they implement,
 * answers not-supported for every operation a side does not override, and computes the target
 * position that both sides' Seek uses.
 */
#include "stream_base.h"

namespace qor::remoting {

result_t StreamBase::QueryInterface(uint32_t iid, void** out) {
  if (out == nullptr) return results::invalid_argument;
  // Both IObject and IIO give the IIO base; no reference is taken, since AddRef does nothing.
  if (iid == IObject::iid || iid == IIO::iid) {
    *out = static_cast<IIO*>(this);
  } else if (iid == IByteRangeIO::iid) {
    *out = static_cast<IByteRangeIO*>(this);
  } else {
    *out = nullptr;
    return results::no_interface;
  }
  return results::ok;
}

result_t StreamBase::Read(void*, uint32_t, uint32_t*) { return results::not_supported; }
result_t StreamBase::Write(const void*, uint32_t, uint32_t*) { return results::not_supported; }
result_t StreamBase::SetSize(uint64_t) { return results::not_supported; }
// Flush succeeds where a side has nothing to flush.
result_t StreamBase::Flush() { return results::ok; }
result_t StreamBase::ReadInto(mutable_byte_range_t*) { return results::not_supported; }
result_t StreamBase::ReadChunk(uint32_t, byte_range_t*) { return results::not_supported; }
result_t StreamBase::PeekChunk(uint32_t, byte_range_t*) { return results::not_supported; }
result_t StreamBase::WriteCopy(const byte_range_t*) { return results::not_supported; }
result_t StreamBase::AppendRange(const byte_range_t*) { return results::not_supported; }
result_t StreamBase::AppendBuffer(blob_t*) { return results::not_supported; }

result_t StreamBase::SeekTarget(uint32_t origin, int64_t offset, uint64_t current, uint64_t size, uint64_t* target) {
  uint64_t base = 0;
  switch (origin) {
    case IIO::seek_begin:
      base = 0;
      break;
    case IIO::seek_current:
      base = current;
      break;
    case IIO::seek_end:
      base = size;
      break;
    default:
      return results::invalid_argument;
  }
  // Comparing -(offset + 1) avoids negating INT64_MIN. For base 10, offset -10 gives 9, below 10,
  // so the position is 0; offset -11 gives 10, not below 10, so it is refused.
  if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) >= base) return results::invalid_argument;
  const uint64_t position = base + static_cast<uint64_t>(offset);
  // Overflow shows up as a position below base. A position equal to size is allowed: with size 10
  // and base 4, offset 6 gives 10 and is accepted, while offset 7 gives 11 and is refused.
  if (offset > 0 && (position < base || position > size)) return results::invalid_size;
  *target = position;
  return results::ok;
}

}  // namespace qor::remoting
