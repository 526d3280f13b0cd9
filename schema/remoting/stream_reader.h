#pragma once

#include <cstdint>

#include "qor/types/vector.h"
#include "rope.h"
#include "stream_base.h"

namespace qor::remoting {

// One stream of a rope as a seekable byte sequence, its skips applied.
class StreamReader final : public StreamBase {
 public:
  StreamReader() = default;

  // Collects the ranges of stream `stream_id` of the rope in order; 0x80000041 when they
  // cannot be held.
  result_t Assign(const RopeView& rope, uint32_t stream_id) noexcept;

  // Reads as many bytes as remain, at most `length`.
  result_t QOR_CALL Read(void* buffer, uint32_t length, uint32_t* read) override;
  result_t QOR_CALL Seek(uint32_t origin, int64_t offset, uint64_t* position) override;
  result_t QOR_CALL GetPosition(uint64_t* position) override;
  result_t QOR_CALL GetSize(uint64_t* size) override;

  result_t QOR_CALL ReadInto(mutable_byte_range_t* range) override;
  result_t QOR_CALL ReadChunk(uint32_t maximum, byte_range_t* out) override;
  result_t QOR_CALL PeekChunk(uint32_t maximum, byte_range_t* out) override;

  // Takes n bytes off the end of the data, as a trailer word is taken; 0x80000046 when fewer
  // than n bytes remain.
  result_t ShortenEnd(uint32_t n) noexcept;

  // Lets ReadChunk hand out pointers into the data: only the receiver of a request may keep
  // them.
  void set_direct_access(bool on) noexcept { direct_access_ = on; }
  uint32_t stream_id() const noexcept { return stream_id_; }
  const RopeView& rope() const noexcept { return rope_; }
  uint64_t total() const noexcept { return total_; }
  uint64_t remaining() const noexcept { return remaining_; }
  uint64_t position() const noexcept { return total_ - remaining_; }

 private:
  void MoveTo(uint64_t position) noexcept;
  // The current contiguous piece of at most `maximum` bytes.
  byte_range_t Chunk(uint32_t maximum) noexcept;
  void Advance(uint64_t n) noexcept;

  RopeView rope_;
  uint32_t stream_id_ = 0;
  vector_t<byte_range_t> ranges_;
  uint32_t index_ = 0;
  uint64_t offset_ = 0;
  uint64_t remaining_ = 0;
  uint64_t total_ = 0;
  bool direct_access_ = false;
};

}  // namespace qor::remoting
