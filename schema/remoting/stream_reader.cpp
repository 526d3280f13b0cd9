/*
 * Reads one stream of a rope as a seekable byte sequence. Assign walks the rope twice through a
 * visitor that picks out the stream's ranges and applies its skips: the first pass counts, so the
 * range list can be reserved, and the second collects. Reads go through Chunk and Advance, which
 * track the current range's index, the offset inside it and the bytes remaining. Seek rebuilds
 * index and offset from the start with MoveTo, and ShortenEnd trims bytes off the tail.
 */
#include "stream_reader.h"

#include <algorithm>
#include <cstring>

namespace qor::remoting {

namespace {

// Walks the data of one stream with its skips applied: a skip node of the stream adds to
// the bytes still to skip, and each data node first uses up what is to be skipped.
template <typename Each>
class StreamRanges final : public RopeVisitor {
 public:
  StreamRanges(uint32_t stream_id, Each& each) : stream_id_(stream_id), each_(each) {}

  void Range(const uint8_t* begin, const uint8_t* end, uint32_t stream_id) override {
    const uint64_t size = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(begin);
    // A skip node carries the stream's id with the top bit set; its size is the count AddSkip
    // encoded, and skips from several nodes add up.
    if (stream_id == (stream_id_ | stream_ids::Skip)) {
      skip_ += size;
      return;
    }
    if (stream_id != stream_id_) return;
    // A node wholly covered by pending skip is dropped, so collected ranges are never empty. With
    // skip 5 and nodes of 3 and 4 bytes, the first is dropped leaving skip 2, and the second
    // yields its last 2 bytes.
    if (size <= skip_) {
      skip_ -= size;
      return;
    }
    begin += skip_;
    skip_ = 0;
    each_(byte_range_t{begin, end});
  }

 private:
  uint32_t stream_id_;
  Each& each_;
  uint64_t skip_ = 0;
};

template <typename Each>
void ForEachRange(const RopeView& rope, uint32_t stream_id, Each each) {
  StreamRanges<Each> visitor(stream_id, each);
  rope.Visit(visitor);
}

uint64_t SizeOf(const byte_range_t& range) noexcept { return static_cast<uint64_t>(range.end - range.begin); }

}  // namespace

result_t StreamReader::Assign(const RopeView& rope, uint32_t stream_id) noexcept {
  rope_ = rope;
  stream_id_ = stream_id;
  ranges_.clear();
  index_ = 0;
  offset_ = 0;
  uint32_t count = 0;
  uint64_t bytes = 0;
  // The first pass only counts, so the reserve below can hold every range.
  ForEachRange(rope, stream_id, [&](const byte_range_t& range) {
    ++count;
    bytes += SizeOf(range);
  });
  try {
    ranges_.reserve(count);
  } catch (...) {
    // On failure the reader reports an empty stream but keeps the new rope and id.
    remaining_ = total_ = 0;
    return results::out_of_memory;
  }
  // Room for every range was made, so collecting them cannot fail.
  ForEachRange(rope, stream_id, [this](const byte_range_t& range) { ranges_.push_back(range); });
  remaining_ = total_ = bytes;
  return results::ok;
}

byte_range_t StreamReader::Chunk(uint32_t maximum) noexcept {
  // Ranges are never empty, so the first one with data is the current one.
  if (remaining_ == 0 || index_ >= ranges_.size()) return {nullptr, nullptr};
  const byte_range_t& range = ranges_[index_];
  const uint8_t* const begin = range.begin + offset_;
  // The piece is also bounded by remaining_, so a read never passes the stream's end.
  const uint64_t available = std::min<uint64_t>(SizeOf(range) - offset_, remaining_);
  return {begin, begin + std::min<uint64_t>(available, maximum)};
}

void StreamReader::Advance(uint64_t n) noexcept {
  remaining_ -= n;
  offset_ += n;
  // Moves to the next range when the current one is used up, but stops once nothing remains. With
  // ranges of 4 and 6 bytes, advancing 4 gives offset 4 and remaining 6, so index becomes 1 and
  // offset 0.
  while (index_ < ranges_.size() && offset_ >= SizeOf(ranges_[index_]) && remaining_ != 0) {
    offset_ -= SizeOf(ranges_[index_]);
    ++index_;
  }
}

result_t StreamReader::Read(void* buffer, uint32_t length, uint32_t* read) {
  if (buffer == nullptr && length != 0) return results::invalid_argument;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < length) {
    const byte_range_t piece = Chunk(length - done);
    const auto n = static_cast<uint32_t>(SizeOf(piece));
    // Reading past the end is not an error: the call succeeds with fewer bytes than asked.
    if (n == 0) break;
    std::memcpy(out + done, piece.begin, n);
    done += n;
    Advance(n);
  }
  if (read) *read = done;
  return results::ok;
}

void StreamReader::MoveTo(uint64_t position) noexcept {
  // SeekTarget keeps the position within total_, so remaining_ cannot wrap.
  remaining_ = total_ - position;
  index_ = 0;
  offset_ = position;
  // Stops at the last range, so a position equal to total_ leaves offset at that range's end
  // instead of past the array.
  while (index_ + 1 < ranges_.size() && offset_ >= SizeOf(ranges_[index_])) {
    offset_ -= SizeOf(ranges_[index_]);
    ++index_;
  }
}

result_t StreamReader::Seek(uint32_t origin, int64_t offset, uint64_t* position) {
  uint64_t target = 0;
  if (const result_t checked = SeekTarget(origin, offset, this->position(), total_, &target); failed(checked))
    return checked;
  MoveTo(target);
  if (position) *position = target;
  return results::ok;
}

result_t StreamReader::GetPosition(uint64_t* position) {
  if (position == nullptr) return results::invalid_argument;
  *position = this->position();
  return results::ok;
}

result_t StreamReader::GetSize(uint64_t* size) {
  if (size == nullptr) return results::invalid_argument;
  *size = total_;
  return results::ok;
}

result_t StreamReader::ReadInto(mutable_byte_range_t* range) {
  if (range == nullptr || range->end < range->begin) return results::invalid_argument;
  const uint64_t wanted = static_cast<uint64_t>(range->end - range->begin);
  uint32_t read = 0;
  // Lengths of 4 GiB or more are capped to what one Read can take, and end is moved back to what
  // was actually read.
  const result_t answer = Read(range->begin, static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)), &read);
  range->end = range->begin + read;
  return answer;
}

result_t StreamReader::ReadChunk(uint32_t maximum, byte_range_t* out) {
  // Direct access is checked before the output pointer.
  if (!direct_access_) return results::invalid_state;
  if (out == nullptr) return results::invalid_argument;
  *out = Chunk(maximum);
  // Advances by exactly what was handed out; PeekChunk does the same without advancing and without
  // the direct-access check.
  Advance(SizeOf(*out));
  return results::ok;
}

result_t StreamReader::PeekChunk(uint32_t maximum, byte_range_t* out) {
  if (out == nullptr) return results::invalid_argument;
  *out = Chunk(maximum);
  return results::ok;
}

result_t StreamReader::ShortenEnd(uint32_t n) noexcept {
  // Since n is at most remaining_, every trimmed byte is still unread.
  if (n > remaining_) return results::invalid_argument;
  uint64_t left = n;
  while (left != 0 && !ranges_.empty()) {
    byte_range_t& last = ranges_.back();
    const uint64_t size = SizeOf(last);
    if (size > left) {
      last.end -= left;
      break;
    }
    left -= size;
    // Whole ranges at the tail are dropped first. With ranges of 4 and 3 bytes and n 5, the 3-byte
    // range goes, then the 4-byte one loses 2.
    ranges_.resize(ranges_.size() - 1);
  }
  remaining_ -= n;
  total_ -= n;
  return results::ok;
}

}  // namespace qor::remoting

