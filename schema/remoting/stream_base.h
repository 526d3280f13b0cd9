#pragma once

#include <cstdint>

#include "qor/interfaces/byte_range.h"
#include "qor/interfaces/io.h"

namespace qor::remoting {

// What stream readers and writers share: they live on their caller's stack, so references
// change nothing, and every operation a side does not support answers 0x80000042.
class StreamBase : public IIO, public IByteRangeIO {
 public:
  uint32_t QOR_CALL AddRef() override { return 0; }
  uint32_t QOR_CALL Release() override { return 0; }
  // 0 and 10 give the IO interface, 0xC2872044 the range interface.
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL Read(void* buffer, uint32_t length, uint32_t* read) override;
  result_t QOR_CALL Write(const void* data, uint32_t length, uint32_t* written) override;
  result_t QOR_CALL SetSize(uint64_t size) override;
  result_t QOR_CALL Flush() override;

  result_t QOR_CALL ReadInto(mutable_byte_range_t* range) override;
  result_t QOR_CALL ReadChunk(uint32_t maximum, byte_range_t* out) override;
  result_t QOR_CALL PeekChunk(uint32_t maximum, byte_range_t* out) override;
  result_t QOR_CALL WriteCopy(const byte_range_t* range) override;
  result_t QOR_CALL AppendRange(const byte_range_t* range) override;
  result_t QOR_CALL AppendBuffer(blob_t* buffer) override;

 protected:
  StreamBase() = default;
  ~StreamBase() = default;
  StreamBase(const StreamBase&) = default;
  StreamBase& operator=(const StreamBase&) = default;

  // The position that a Seek names: 0x80000046 for an unknown origin or a target before the
  // start, 0x8000005C for one beyond `size`.
  static result_t SeekTarget(uint32_t origin, int64_t offset, uint64_t current, uint64_t size, uint64_t* target);
};

}  // namespace qor::remoting
