#pragma once

#include <cstdint>

#include "qor/types/vector.h"
#include "rope.h"
#include "stream_base.h"

namespace qor::remoting {

// Appends one stream to a rope. Bytes collect in a pending buffer that Flush hands to the
// rope as one node; writing at a position before the end overwrites what was written.
class StreamWriter final : public StreamBase {
 public:
  // `zero_copy`: large memory of the caller may be referenced instead of copied, which only
  // the sender of a request may allow (its arguments outlive the call).
  StreamWriter(Rope& rope, uint32_t stream_id, bool zero_copy) noexcept
      : rope_(rope), stream_id_(stream_id), zero_copy_(zero_copy) {}

  result_t QOR_CALL Write(const void* data, uint32_t length, uint32_t* written) override;
  result_t QOR_CALL Seek(uint32_t origin, int64_t offset, uint64_t* position) override;
  result_t QOR_CALL GetPosition(uint64_t* position) override;
  result_t QOR_CALL GetSize(uint64_t* size) override;
  // Hands the pending bytes to the rope.
  result_t QOR_CALL Flush() override;

  result_t QOR_CALL WriteCopy(const byte_range_t* range) override;
  // Only at the end of the data (else 0x80000042).
  result_t QOR_CALL AppendRange(const byte_range_t* range) override;
  result_t QOR_CALL AppendBuffer(blob_t* buffer) override;

  uint32_t stream_id() const noexcept { return stream_id_; }

 private:
  // A node of the rope that holds this stream's bytes.
  struct OwnNode {
    uint32_t index;
    bool referenced;
  };

  // Overwrites bytes already handed to the rope from the position on, as far as they go.
  result_t Overwrite(const uint8_t*& data, uint32_t& length) noexcept;
  result_t Record(uint32_t node_index, bool referenced) noexcept;
  uint64_t flushed() const noexcept { return size_ - pending_.size(); }

  Rope& rope_;
  uint32_t stream_id_;
  blob_t pending_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  vector_t<OwnNode> nodes_;
  bool zero_copy_;
};

}  // namespace qor::remoting
