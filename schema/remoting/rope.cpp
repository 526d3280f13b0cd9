/*
 * Builds ropes: vectors of nodes, each a byte range tagged with a stream id, a skip count, or the
 * node array of another rope, plus owned buffers that back some ranges. Every append refreshes the
 * view over the node vector. Visiting walks the nodes in order through each node's visit function
 * and recurses into composites. ReadStreamToVector gathers one stream back into a contiguous
 * buffer through a StreamReader.
 */
#include "rope.h"

#include <cstring>
#include <utility>

#include "stream_reader.h"

namespace qor::remoting {

void VisitPlainNode(const RopeNode& node, RopeVisitor& visitor) { visitor.Range(node.begin, node.end, node.stream_id); }

// A composite node's begin and end are really pointers into another rope's node array, so the
// recursion goes as deep as the composites are nested.
void VisitCompositeNode(const RopeNode& node, RopeVisitor& visitor) {
  const auto* const first = reinterpret_cast<const RopeNode*>(node.begin);
  const auto* const last = reinterpret_cast<const RopeNode*>(node.end);
  for (const RopeNode* inner = first; inner != last; ++inner) inner->visit(*inner, visitor);
}

void VisitEmptyNode(const RopeNode&, RopeVisitor&) {}

void RopeView::Visit(RopeVisitor& visitor) const {
  // The whole rope is visited as one temporary node over [first, last) with the view's own visit
  // function, which by default dispatches each top-level node in turn.
  const RopeNode whole{reinterpret_cast<const uint8_t*>(first), reinterpret_cast<const uint8_t*>(last), visit, 0, 0};
  whole.visit(whole, visitor);
}

result_t Rope::AppendNode(const RopeNode& node) noexcept {
  try {
    nodes_.push_back(node);
  } catch (...) {
    return results::out_of_memory;
  }
  // The view is refreshed after each push because push_back may move the node array.
  view_.first = nodes_.data();
  view_.last = nodes_.data() + nodes_.size();
  return results::ok;
}

result_t Rope::AddNodeWithData(blob_t&& data, uint32_t stream_id) noexcept {
  if (data.empty()) return results::ok;
  try {
    // Node space is reserved before the bytes are taken over, so once owned_ holds them, appending
    // the node needs no allocation.
    ReserveOneMore(nodes_);
    owned_.push_back(std::move(data));
  } catch (...) {
    return results::out_of_memory;
  }
  const blob_t& kept = owned_.back();
  // Room for the node was made above, so appending it cannot fail.
  return AppendNode({kept.data(), kept.data() + kept.size(), VisitPlainNode, 0, stream_id});
}

result_t Rope::AddNodeCopy(byte_range_t range) noexcept {
  if (range.begin == range.end) return results::ok;
  blob_t copy;
  try {
    copy.append(range.begin, range.end);
  } catch (...) {
    return results::out_of_memory;
  }
  // Copies always become request-data nodes.
  return AddNodeWithData(std::move(copy), stream_ids::RequestData);
}

result_t Rope::AddReference(byte_range_t range, uint32_t stream_id) noexcept {
  if (range.begin == range.end) return results::ok;
  return AppendNode({range.begin, range.end, VisitPlainNode, 0, stream_id});
}

result_t Rope::AddSkip(uint32_t stream_id, uint32_t count) noexcept {
  // A skip carries no data: only its byte count matters.
  const auto* const none = static_cast<const uint8_t*>(nullptr);
  // The count is encoded in the end pointer: with begin null, size() returns it, so count 12 gives
  // end address 12 and size 12. The Skip bit tells readers to skip these bytes rather than read
  // them.
  return AppendNode({none, reinterpret_cast<const uint8_t*>(uintptr_t{count}), VisitPlainNode, 0,
                     stream_id | stream_ids::Skip});
}

result_t Rope::AddComposite(const Rope& inner) noexcept {
  // Only inner's current array bounds are recorded; nothing is copied.
  return AppendNode({reinterpret_cast<const uint8_t*>(inner.view_.first),
                     reinterpret_cast<const uint8_t*>(inner.view_.last), VisitCompositeNode, 0, 0});
}

uint8_t* Rope::AllocateNode(uint32_t size) noexcept {
  try {
    blob_t buffer;
    buffer.resize(size);
    owned_.push_back(std::move(buffer));
  } catch (...) {
    return nullptr;
  }
  return owned_.back().data();
}

result_t Rope::AppendOwnedNode(uint32_t stream_id) noexcept {
  // The node uses whichever buffer owned_ received last, so another owning call between
  // AllocateNode and this one would make it point at that buffer instead.
  if (owned_.empty()) return results::invalid_argument;
  const blob_t& kept = owned_.back();
  return AppendNode({kept.data(), kept.data() + kept.size(), VisitPlainNode, 0, stream_id});
}

result_t Rope::OwnNodeData(uint32_t index) noexcept {
  // The index is not checked. The node keeps its stream and visit function; only its range moves
  // to the owned copy.
  RopeNode& target = nodes_[index];
  try {
    blob_t copy;
    copy.append(target.begin, target.end);
    owned_.push_back(std::move(copy));
  } catch (...) {
    return results::out_of_memory;
  }
  const blob_t& kept = owned_.back();
  target.begin = kept.data();
  target.end = kept.data() + kept.size();
  return results::ok;
}

result_t ReadStreamToVector(const Rope& rope, uint32_t stream_id, blob_t* out) noexcept {
  if (out == nullptr) return results::invalid_argument;
  StreamReader reader;
  if (const result_t opened = reader.Assign(rope.view(), stream_id); failed(opened)) return opened;
  if (reader.total() == 0) {
    out->clear();
    return results::ok;
  }
  // The read below takes a uint32_t length, so a stream of 4 GiB or more is refused.
  if (reader.total() > UINT32_MAX) return results::invalid_size;
  const auto size = static_cast<uint32_t>(reader.total());
  try {
    out->resize(size);
  } catch (...) {
    return results::out_of_memory;
  }
  uint32_t read = 0;
  // The count of bytes read is not checked.
  return reader.Read(out->data(), size, &read);
}

}  // namespace qor::remoting
