#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/vector.h"

namespace qor {

// Bytes [begin, end) that a stream hands out or takes without copying.
struct byte_range_t {
  const uint8_t* begin;
  const uint8_t* end;
};

// Caller's memory [begin, end) that a stream fills.
struct mutable_byte_range_t {
  uint8_t* begin;
  uint8_t* end;
};

// Range access to a rope stream, beside its IIO interface: readers implement the first three
// operations, writers the last three; the others answer 0x80000042.
struct IByteRangeIO : IObject {
  static constexpr uint32_t iid = 0xC2872044u;

  // Reads into the range and shortens its end to what was read.
  virtual result_t QOR_CALL ReadInto(mutable_byte_range_t* range) = 0;
  // The next contiguous piece of at most `maximum` bytes, without copying, and advances past
  // it. Only readers that may keep pointers into the data allow it (else 0x8000006A).
  virtual result_t QOR_CALL ReadChunk(uint32_t maximum, byte_range_t* out) = 0;
  // The same piece as ReadChunk, without advancing.
  virtual result_t QOR_CALL PeekChunk(uint32_t maximum, byte_range_t* out) = 0;
  // Write of the range's bytes.
  virtual result_t QOR_CALL WriteCopy(const byte_range_t* range) = 0;
  // Appends the range at the end of the data; a writer that may reference the caller's memory
  // does so instead of copying, so the memory must outlive the rope.
  virtual result_t QOR_CALL AppendRange(const byte_range_t* range) = 0;
  // Appends the vector's bytes at the end of the data, taking the vector over.
  virtual result_t QOR_CALL AppendBuffer(blob_t* buffer) = 0;
};

}  // namespace qor
