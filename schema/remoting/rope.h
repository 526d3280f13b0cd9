#pragma once

#include <cstdint>

#include "qor/interfaces/byte_range.h"
#include "qor/result.h"
#include "qor/types/vector.h"

namespace qor::remoting {

namespace stream_ids {
inline constexpr uint32_t RequestData = 1;
inline constexpr uint32_t SecondaryData = 2;
// A flat request handed to a stub a second time, whole.
inline constexpr uint32_t WholePacket = 999;
// A node of stream (id & ~Skip) whose byte count its readers skip in the stream.
inline constexpr uint32_t Skip = 0x80000000u;
}  // namespace stream_ids

struct RopeNode;

// Room for one more element, growing as the vector itself grows.
template <typename T>
void ReserveOneMore(vector_t<T>& elements) {
  if (elements.size() == elements.capacity())
    elements.reserve(vector_t<T>::grown_capacity(elements.size(), 1));
}

// Told every data range of a rope in order.
class RopeVisitor {
 public:
  virtual void Range(const uint8_t* begin, const uint8_t* end, uint32_t stream_id) = 0;

 protected:
  ~RopeVisitor() = default;
};

using RopeVisitFunction = void (*)(const RopeNode& node, RopeVisitor& visitor);

// A byte range with its stream, or, for a composite node, an array of nodes [begin, end).
struct RopeNode {
  const uint8_t* begin;
  const uint8_t* end;
  RopeVisitFunction visit;
  uint32_t context;
  uint32_t stream_id;

  // The byte count of a data or skip node.
  uint64_t size() const noexcept {
    return reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(begin);
  }
};

// Reports the node's range.
void VisitPlainNode(const RopeNode& node, RopeVisitor& visitor);
// Visits each node of the array the node spans.
void VisitCompositeNode(const RopeNode& node, RopeVisitor& visitor);
// Reports nothing.
void VisitEmptyNode(const RopeNode& node, RopeVisitor& visitor);

// The nodes of a rope as one range: what a reader keeps of it.
struct RopeView {
  const RopeNode* first = nullptr;
  const RopeNode* last = nullptr;
  RopeVisitFunction visit = VisitCompositeNode;

  void Visit(RopeVisitor& visitor) const;
};

// A request or reply as a sequence of byte ranges of several streams, some owned and some
// only referenced. Results as the framework's: 0x80000041 when a vector cannot grow.
class Rope {
 public:
  Rope() = default;
  Rope(const Rope&) = delete;
  Rope& operator=(const Rope&) = delete;

  // Takes the bytes over as a node of the stream; an empty vector adds nothing.
  result_t AddNodeWithData(blob_t&& data, uint32_t stream_id) noexcept;
  // A stream-1 node over an owned copy of the range; an empty range adds nothing.
  result_t AddNodeCopy(byte_range_t range) noexcept;
  // A node over memory the caller keeps alive as long as the rope.
  result_t AddReference(byte_range_t range, uint32_t stream_id) noexcept;
  // A node that makes readers of the stream skip the stream's next `count` bytes.
  result_t AddSkip(uint32_t stream_id, uint32_t count) noexcept;
  // A node that stands for every node of `inner`, which must outlive this rope and not change.
  result_t AddComposite(const Rope& inner) noexcept;
  // An owned buffer of `size` bytes (null when it cannot be made); the caller fills it and
  // appends its node with AppendOwnedNode.
  uint8_t* AllocateNode(uint32_t size) noexcept;
  // A node over the buffer that the last AllocateNode made.
  result_t AppendOwnedNode(uint32_t stream_id) noexcept;

  const RopeView& view() const noexcept { return view_; }
  uint32_t node_count() const noexcept { return nodes_.size(); }
  RopeNode& node(uint32_t index) noexcept { return nodes_[index]; }
  // Replaces a node's data by an owned copy, so that writing into it leaves the memory it
  // referenced alone.
  result_t OwnNodeData(uint32_t index) noexcept;

 private:
  result_t AppendNode(const RopeNode& node) noexcept;

  vector_t<RopeNode> nodes_;
  vector_t<blob_t> owned_;
  RopeView view_;
};

// Stream `stream_id` of the rope, contiguous: an empty stream clears the vector.
result_t ReadStreamToVector(const Rope& rope, uint32_t stream_id, blob_t* out) noexcept;

}  // namespace qor::remoting
