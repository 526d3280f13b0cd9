/*
 * Writes one stream into a rope. Bytes collect in a pending buffer that Flush turns into an owned
 * rope node, while AppendRange and AppendBuffer flush first and then add whole nodes, by reference
 * or by taking a buffer over. Each node added is recorded with its rope index and whether it
 * references caller memory. After a Seek back, Overwrite uses that record to find the node holding
 * the position and write into it, copying referenced nodes first; whatever it leaves goes to the
 * pending buffer or past the end.
 */
#include "stream_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qor::remoting {

// Room for the entry was made before the node was added, so this cannot fail.
result_t StreamWriter::Record(uint32_t node_index, bool referenced) noexcept {
  // Entries are kept in append order, so summing their sizes gives each node's offset in the
  // stream, which Overwrite relies on.
  nodes_.push_back({node_index, referenced});
  return results::ok;
}

result_t StreamWriter::Overwrite(const uint8_t*& data, uint32_t& length) noexcept {
  // Only positions below the flushed byte count lie in recorded nodes; at or above it there is
  // nothing to overwrite here.
  const uint64_t handed = flushed();
  if (position_ >= handed || length == 0) return results::ok;
  // The node holding the position, searched from the nearer end.
  uint32_t at = 0;
  uint64_t offset = position_;
  // The search starts from the nearer end. With nodes of 4, 4 and 4 bytes and position 9, it goes
  // backward: at is 2, start is 8, offset is 1. With position 5 it goes forward and stops at node
  // 1, offset 1.
  if (position_ < handed / 2) {
    while (offset >= rope_.node(nodes_[at].index).size()) offset -= rope_.node(nodes_[at++].index).size();
  } else {
    at = nodes_.size() - 1;
    uint64_t start = handed - rope_.node(nodes_[at].index).size();
    while (start > position_) start -= rope_.node(nodes_[--at].index).size();
    offset = position_ - start;
  }
  // Continues into the following nodes at offset 0 while bytes remain; what is left after the last
  // recorded node goes to the pending buffer in Write.
  for (; at < nodes_.size() && length != 0; ++at, offset = 0) {
    if (nodes_[at].referenced) {
      // The caller's memory stays as it was handed over.
      if (const result_t owned = rope_.OwnNodeData(nodes_[at].index); failed(owned)) return owned;
      nodes_[at].referenced = false;
    }
    const RopeNode& node = rope_.node(nodes_[at].index);
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(node.size() - offset, length));
    // Every node reached here lies over a buffer the rope owns, made so just above for referenced
    // ones.
    std::memcpy(const_cast<uint8_t*>(node.begin) + offset, data, n);
    data += n;
    length -= n;
    position_ += n;
  }
  return results::ok;
}

result_t StreamWriter::Write(const void* data, uint32_t length, uint32_t* written) {
  if (data == nullptr && length != 0) return results::invalid_argument;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t left = length;
  if (const result_t overwritten = Overwrite(bytes, left); failed(overwritten)) return overwritten;
  // Inside the pending bytes, then past the end.
  const uint64_t into_pending = position_ - flushed();
  const auto inside = static_cast<uint32_t>(std::min<uint64_t>(pending_.size() - into_pending, left));
  if (inside != 0) std::memcpy(pending_.data() + into_pending, bytes, inside);
  try {
    // Only the bytes past the pending buffer's end extend it.
    pending_.append(bytes + inside, bytes + left);
  } catch (...) {
    return results::out_of_memory;
  }
  position_ += left;
  size_ = std::max(size_, position_);
  if (written) *written = length;
  return results::ok;
}

result_t StreamWriter::Seek(uint32_t origin, int64_t offset, uint64_t* position) {
  uint64_t target = 0;
  if (const result_t checked = SeekTarget(origin, offset, position_, size_, &target); failed(checked)) return checked;
  position_ = target;
  if (position) *position = target;
  return results::ok;
}

result_t StreamWriter::GetPosition(uint64_t* position) {
  if (position == nullptr) return results::invalid_argument;
  *position = position_;
  return results::ok;
}

result_t StreamWriter::GetSize(uint64_t* size) {
  if (size == nullptr) return results::invalid_argument;
  *size = size_;
  return results::ok;
}

result_t StreamWriter::Flush() {
  // An empty pending buffer adds no node.
  if (pending_.empty()) return results::ok;
  try {
    // Reserved before the rope node is added, so recording it afterwards cannot fail.
    ReserveOneMore(nodes_);
  } catch (...) {
    return results::out_of_memory;
  }
  if (const result_t added = rope_.AddNodeWithData(std::move(pending_), stream_id_); failed(added)) return added;
  // The buffer is reset explicitly, so nothing depends on its moved-from state.
  pending_ = blob_t();
  return Record(rope_.node_count() - 1, false);
}

result_t StreamWriter::WriteCopy(const byte_range_t* range) {
  if (range == nullptr || range->end < range->begin) return results::invalid_argument;
  return Write(range->begin, static_cast<uint32_t>(range->end - range->begin), nullptr);
}

result_t StreamWriter::AppendRange(const byte_range_t* range) {
  if (range == nullptr || range->end < range->begin) return results::invalid_argument;
  // Appends are accepted only at the end of the stream.
  if (position_ != size_) return results::not_supported;
  // Without zero copy, the range is copied through Write.
  if (!zero_copy_) return WriteCopy(range);
  if (range->begin == range->end) return results::ok;
  // Flushing first keeps earlier pending bytes ahead of the new node.
  if (const result_t flushed_now = Flush(); failed(flushed_now)) return flushed_now;
  try {
    ReserveOneMore(nodes_);
  } catch (...) {
    return results::out_of_memory;
  }
  if (const result_t added = rope_.AddReference(*range, stream_id_); failed(added)) return added;
  size_ += static_cast<uint64_t>(range->end - range->begin);
  position_ = size_;
  return Record(rope_.node_count() - 1, true);
}

result_t StreamWriter::AppendBuffer(blob_t* buffer) {
  if (buffer == nullptr) return results::invalid_argument;
  if (position_ != size_) return results::not_supported;
  // An empty buffer adds nothing and is left untouched.
  if (buffer->empty()) return results::ok;
  if (const result_t flushed_now = Flush(); failed(flushed_now)) return flushed_now;
  try {
    ReserveOneMore(nodes_);
  } catch (...) {
    return results::out_of_memory;
  }
  // The size is read before the move empties the buffer.
  const uint64_t added_size = buffer->size();
  if (const result_t added = rope_.AddNodeWithData(std::move(*buffer), stream_id_); failed(added)) return added;
  size_ += added_size;
  position_ = size_;
  return Record(rope_.node_count() - 1, false);
}

}  // namespace qor::remoting
