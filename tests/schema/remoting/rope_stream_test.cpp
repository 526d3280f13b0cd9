// Ropes and the stream readers and writers over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "rope.h"
#include "stream_provider.h"
#include "stream_reader.h"
#include "stream_writer.h"

namespace {

using namespace qor::remoting;
using qor::blob_t;
using qor::byte_range_t;
using qor::IIO;

constexpr qor::result_t not_supported = qor::make_result(0x80000042);
constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t invalid_size = qor::make_result(0x8000005C);
constexpr qor::result_t invalid_state = qor::make_result(0x8000006A);

blob_t Bytes(std::initializer_list<uint8_t> values) { return blob_t(values); }

// Bytes first, first + 1, ... as a blob.
blob_t Counting(uint8_t first, uint32_t n) {
  blob_t bytes;
  for (uint32_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

// Sizes the buffer to what is left from the current position and reads it in one Read call, so a
// reader must cross node boundaries on its own; the buffer is trimmed to the count Read reports.
std::vector<uint8_t> ReadAll(StreamReader& reader) {
  std::vector<uint8_t> bytes(reader.remaining());
  uint32_t read = 0;
  EXPECT_EQ(reader.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read), 0);
  bytes.resize(read);
  return bytes;
}

// A fresh reader over the whole rope that sees only the nodes and skips of stream_id, so the
// result is that stream's bytes in rope order.
std::vector<uint8_t> Stream(const Rope& rope, uint32_t stream_id) {
  StreamReader reader;
  EXPECT_EQ(reader.Assign(rope.view(), stream_id), 0);
  return ReadAll(reader);
}

// Same bytes as Counting, but as a std::vector so the tests can compare them with what ReadAll
// returns.
std::vector<uint8_t> Range(uint8_t first, uint32_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// size starts at 1 and out holds one byte, so the checks prove that GetSize writes 0 and that
// ReadStreamToVector replaces the content of out rather than appending to it.
TEST(RopeReader, OnlySecondaryNodesLeaveTheRequestStreamEmpty) {
  Rope rope;
  ASSERT_EQ(rope.AddNodeWithData(Counting(1, 5), stream_ids::SecondaryData), 0);
  StreamReader reader;
  ASSERT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
  uint64_t size = 1;
  EXPECT_EQ(reader.GetSize(&size), 0);
  EXPECT_EQ(size, 0u);
  blob_t out = Bytes({9});
  EXPECT_EQ(ReadStreamToVector(rope, stream_ids::RequestData, &out), 0);
  EXPECT_TRUE(out.empty());
}

TEST(RopeReader, SkipNodeDropsWholeNodesAndCutsIntoTheNext) {
  struct Case {
    uint32_t skip;
    std::vector<uint8_t> expected;
  };
  // A skip as long as the first node uses it up exactly: the next node is read whole.
  for (const Case& c : {Case{6, Range(22, 8)}, Case{4, Range(20, 10)}}) {
    SCOPED_TRACE(c.skip);
    Rope rope;
    // Skip 6 uses up the 4-byte node 10..13 and cuts 2 bytes from the node 20..29, so the stream
    // is 22..29, eight bytes; GetSize already counts the skip.
    ASSERT_EQ(rope.AddSkip(stream_ids::RequestData, c.skip), 0);
    ASSERT_EQ(rope.AddNodeWithData(Counting(10, 4), stream_ids::RequestData), 0);
    ASSERT_EQ(rope.AddNodeWithData(Counting(20, 10), stream_ids::RequestData), 0);
    StreamReader reader;
    ASSERT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
    uint64_t size = 0;
    EXPECT_EQ(reader.GetSize(&size), 0);
    EXPECT_EQ(size, c.expected.size());
    EXPECT_EQ(ReadAll(reader), c.expected);
  }
}

// The skip applies only to SecondaryData: the request stream keeps 10..13, while the secondary
// node 40..43 loses three bytes and leaves just 43.
TEST(RopeReader, SkipsOfAnotherStreamChangeNothing) {
  Rope rope;
  ASSERT_EQ(rope.AddSkip(stream_ids::SecondaryData, 3), 0);
  ASSERT_EQ(rope.AddNodeWithData(Counting(10, 4), stream_ids::RequestData), 0);
  ASSERT_EQ(rope.AddNodeWithData(Counting(40, 4), stream_ids::SecondaryData), 0);
  EXPECT_EQ(Stream(rope, stream_ids::RequestData), Range(10, 4));
  EXPECT_EQ(Stream(rope, stream_ids::SecondaryData), Range(43, 1));
}

// The inner rope's nodes are split out by their own ids: request reads 1, 2 from the outer rope,
// then 3, 4 and 5, 6 from the inner one, passing over its secondary 50, 51, then 7.
TEST(RopeReader, CompositeNodesAreReadThroughWhateverTheirOwnStreamId) {
  Rope inner;
  ASSERT_EQ(inner.AddNodeWithData(Counting(3, 2), stream_ids::RequestData), 0);
  ASSERT_EQ(inner.AddNodeWithData(Counting(50, 2), stream_ids::SecondaryData), 0);
  ASSERT_EQ(inner.AddNodeWithData(Counting(5, 2), stream_ids::RequestData), 0);
  Rope outer;
  ASSERT_EQ(outer.AddNodeWithData(Counting(1, 2), stream_ids::RequestData), 0);
  ASSERT_EQ(outer.AddComposite(inner), 0);
  ASSERT_EQ(outer.AddNodeWithData(Counting(7, 1), stream_ids::RequestData), 0);
  EXPECT_EQ(Stream(outer, stream_ids::RequestData), Range(1, 7));
  EXPECT_EQ(Stream(outer, stream_ids::SecondaryData), Range(50, 2));
}

// Ten bytes 0..9 in nodes of 3, 4 and 3 bytes, so each byte's value equals its position and node
// boundaries fall at 3 and 7.
class ThreeNodeReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rope.AddNodeWithData(Counting(0, 3), stream_ids::RequestData), 0);
    ASSERT_EQ(rope.AddNodeWithData(Counting(3, 4), stream_ids::RequestData), 0);
    ASSERT_EQ(rope.AddNodeWithData(Counting(7, 3), stream_ids::RequestData), 0);
    ASSERT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
  }

  Rope rope;
  StreamReader reader;
};

// The reader is not reset between cases, so each seek starts where the last left off: begin+4
// gives 4, current+2 gives 6, end-1 gives 9, current-9 gives 0, end+0 gives 10. position starts at
// 99 to prove Seek writes it.
TEST_F(ThreeNodeReader, SeeksFromEachOriginWithinTheData) {
  struct Case {
    uint32_t origin;
    int64_t offset;
    uint64_t expected;
  };
  for (const Case c : {Case{IIO::seek_begin, 4, 4}, Case{IIO::seek_current, 2, 6}, Case{IIO::seek_end, -1, 9},
                       Case{IIO::seek_current, -9, 0}, Case{IIO::seek_end, 0, 10}}) {
    uint64_t position = 99;
    ASSERT_EQ(reader.Seek(c.origin, c.offset, &position), 0) << c.origin << " " << c.offset;
    EXPECT_EQ(position, c.expected);
    uint64_t told = 0;
    EXPECT_EQ(reader.GetPosition(&told), 0);
    EXPECT_EQ(told, c.expected);
  }
}

// A position equal to the size of 10 is allowed and a Read there succeeds with 0 bytes (read
// starts at 7 to show it is written). Any target past 10 is invalid_size, while a negative target
// or an origin the reader does not accept is invalid_argument.
TEST_F(ThreeNodeReader, SeekToTheSizeLeavesNothingAndOneFurtherFails) {
  uint64_t position = 0;
  ASSERT_EQ(reader.Seek(IIO::seek_begin, 10, &position), 0);
  EXPECT_EQ(position, 10u);
  uint8_t byte = 0;
  uint32_t read = 7;
  EXPECT_EQ(reader.Read(&byte, 1, &read), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(reader.Seek(IIO::seek_begin, 11, nullptr), invalid_size);
  EXPECT_EQ(reader.Seek(IIO::seek_end, 1, nullptr), invalid_size);
  EXPECT_EQ(reader.Seek(IIO::seek_begin, -1, nullptr), invalid_argument);
  EXPECT_EQ(reader.Seek(3, 0, nullptr), invalid_argument);
}

// From position 2 a six-byte read crosses both boundaries and gets 2..7. The second read finds
// only 8 and 9 left, and ReadInto marks how much it filled by moving range.end back.
TEST_F(ThreeNodeReader, ReadsAcrossNodesFromAnyPosition) {
  ASSERT_EQ(reader.Seek(IIO::seek_begin, 2, nullptr), 0);
  uint8_t bytes[6] = {};
  qor::mutable_byte_range_t range{bytes, bytes + 6};
  ASSERT_EQ(reader.ReadInto(&range), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, range.end), Range(2, 6));
  range = {bytes, bytes + 6};
  ASSERT_EQ(reader.ReadInto(&range), 0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, range.end), Range(8, 2));
}

// PeekChunk never moves the position and gives at most the rest of the current node: from 1 that
// is 1, 2 even though 100 bytes were asked. ReadChunk is invalid_state until direct access is on;
// then it returns 1, 2 and moves to 3, and ReadChunk(3) takes 3, 4, 5, which leaves 10 - 6 = 4.
TEST_F(ThreeNodeReader, ChunksComeFromOneNodeAndOnlyDirectAccessAdvances) {
  ASSERT_EQ(reader.Seek(IIO::seek_begin, 1, nullptr), 0);
  byte_range_t chunk{};
  EXPECT_EQ(reader.ReadChunk(100, &chunk), invalid_state);
  ASSERT_EQ(reader.PeekChunk(100, &chunk), 0);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin, chunk.end), Range(1, 2));
  reader.set_direct_access(true);
  ASSERT_EQ(reader.ReadChunk(100, &chunk), 0);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin, chunk.end), Range(1, 2));
  ASSERT_EQ(reader.ReadChunk(3, &chunk), 0);
  EXPECT_EQ(std::vector<uint8_t>(chunk.begin, chunk.end), Range(3, 3));
  EXPECT_EQ(reader.remaining(), 4u);
}

// Cutting 4 bytes off 0..9 removes the whole last node 7..9 and byte 6 of the middle one, so total
// drops to 6 and reading from 2 gives 2..5. At position 5 only one byte is left, so cutting 2
// would cut behind the position and is refused.
TEST_F(ThreeNodeReader, ShorteningTakesBytesOffTheEndAcrossNodes) {
  ASSERT_EQ(reader.Seek(IIO::seek_begin, 2, nullptr), 0);
  ASSERT_EQ(reader.ShortenEnd(4), 0);
  EXPECT_EQ(reader.total(), 6u);
  EXPECT_EQ(ReadAll(reader), Range(2, 4));
  ASSERT_EQ(reader.Seek(IIO::seek_begin, 5, nullptr), 0);
  EXPECT_EQ(reader.ShortenEnd(2), invalid_argument);
  EXPECT_EQ(reader.ShortenEnd(1), 0);
  EXPECT_EQ(reader.remaining(), 0u);
}

// The reader only reads, so every write path answers not_supported, but Flush has nothing to do
// and still succeeds.
TEST_F(ThreeNodeReader, WritingIsNotSupported) {
  uint8_t byte = 0;
  EXPECT_EQ(reader.Write(&byte, 1, nullptr), not_supported);
  EXPECT_EQ(reader.SetSize(1), not_supported);
  const byte_range_t range{&byte, &byte + 1};
  EXPECT_EQ(reader.AppendRange(&range), not_supported);
  EXPECT_EQ(reader.Flush(), 0);
}

TEST(RopeWriter, WritesOverwriteAcrossNodesAndPendingBytes) {
  Rope rope;
  // The false argument is zero copy, per the tests below: appended ranges are copied, not
  // referenced.
  StreamWriter writer(rope, stream_ids::RequestData, false);
  const std::vector<uint8_t> first = Range(0, 4);
  const std::vector<uint8_t> second = Range(4, 4);
  ASSERT_EQ(writer.Write(first.data(), 4, nullptr), 0);
  // Each Flush hands the bytes written so far to the rope as a node, so 0..3 and 4..7 become nodes
  // while 8, 9 stay pending in the writer.
  ASSERT_EQ(writer.Flush(), 0);
  ASSERT_EQ(writer.Write(second.data(), 4, nullptr), 0);
  ASSERT_EQ(writer.Flush(), 0);
  const std::vector<uint8_t> third = Range(8, 2);
  ASSERT_EQ(writer.Write(third.data(), 2, nullptr), 0);

  const std::vector<uint8_t> patch = Range(100, 9);
  ASSERT_EQ(writer.Seek(IIO::seek_begin, 3, nullptr), 0);
  // The patch covers positions 3..11: the end of the first node, all of the second, both pending
  // bytes, and two bytes beyond the old end, so the size grows from 10 to 12.
  ASSERT_EQ(writer.Write(patch.data(), 9, nullptr), 0);
  uint64_t size = 0;
  ASSERT_EQ(writer.GetSize(&size), 0);
  EXPECT_EQ(size, 12u);

  // Writes that end before the end, in a handed node and in the pending bytes, keep the size
  // and leave the bytes after them where they were.
  const uint8_t inside_nodes[] = {200, 201};
  ASSERT_EQ(writer.Seek(IIO::seek_begin, 1, nullptr), 0);
  ASSERT_EQ(writer.Write(inside_nodes, 2, nullptr), 0);
  const uint8_t inside_pending = 202;
  ASSERT_EQ(writer.Seek(IIO::seek_begin, 9, nullptr), 0);
  ASSERT_EQ(writer.Write(&inside_pending, 1, nullptr), 0);
  ASSERT_EQ(writer.GetSize(&size), 0);
  EXPECT_EQ(size, 12u);
  uint64_t end = 0;
  ASSERT_EQ(writer.Seek(IIO::seek_end, 0, &end), 0);
  EXPECT_EQ(end, 12u);
  // Pending bytes reach the rope only through this Flush, so the final Stream sees them.
  ASSERT_EQ(writer.Flush(), 0);

  // Expected bytes are 0, 1, 2 and 100..108, then the later writes put 200, 201 at positions 1 and
  // 2 and 202 at position 9 in place of 106.
  std::vector<uint8_t> expected = Range(0, 3);
  const std::vector<uint8_t> tail = Range(100, 9);
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected[1] = 200;
  expected[2] = 201;
  expected[9] = 202;
  EXPECT_EQ(Stream(rope, stream_ids::RequestData), expected);
}

// The true argument allows zero copy, yet appending still needs the position at the end. After
// stepping back one byte, both AppendRange and AppendBuffer are refused with not_supported.
TEST(RopeWriter, AppendingNeedsThePositionAtTheEnd) {
  Rope rope;
  StreamWriter writer(rope, stream_ids::RequestData, true);
  const std::vector<uint8_t> data = Range(0, 4);
  ASSERT_EQ(writer.Write(data.data(), 4, nullptr), 0);
  ASSERT_EQ(writer.Seek(IIO::seek_current, -1, nullptr), 0);
  const byte_range_t range{data.data(), data.data() + 4};
  EXPECT_EQ(writer.AppendRange(&range), not_supported);
  blob_t buffer = Counting(0, 2);
  EXPECT_EQ(writer.AppendBuffer(&buffer), not_supported);
  EXPECT_EQ(writer.Seek(IIO::seek_end, 1, nullptr), invalid_size);
  EXPECT_EQ(writer.Seek(7, 0, nullptr), invalid_argument);
}

// With zero copy, AppendRange keeps a reference to the caller's bytes, so setting caller[0] to 99
// shows up in the stream. AppendBuffer takes the blob over and leaves it empty.
TEST(RopeWriter, ZeroCopyReferencesTheCallersMemoryUntilItIsOverwritten) {
  Rope rope;
  StreamWriter writer(rope, stream_ids::SecondaryData, true);
  std::vector<uint8_t> caller = Range(10, 6);
  const byte_range_t range{caller.data(), caller.data() + caller.size()};
  ASSERT_EQ(writer.AppendRange(&range), 0);
  blob_t owned = Counting(20, 2);
  ASSERT_EQ(writer.AppendBuffer(&owned), 0);
  EXPECT_TRUE(owned.empty());
  caller[0] = 99;
  std::vector<uint8_t> expected = {99, 11, 12, 13, 14, 15, 20, 21};
  EXPECT_EQ(Stream(rope, stream_ids::SecondaryData), expected);

  // Writing at position 1 changes the stream but leaves caller[1] at 11, so an overwrite never
  // writes into the caller's memory.
  const uint8_t patch = 7;
  ASSERT_EQ(writer.Seek(IIO::seek_begin, 1, nullptr), 0);
  ASSERT_EQ(writer.Write(&patch, 1, nullptr), 0);
  EXPECT_EQ(caller, (std::vector<uint8_t>{99, 11, 12, 13, 14, 15}));
  expected[1] = 7;
  EXPECT_EQ(Stream(rope, stream_ids::SecondaryData), expected);
}

// Without zero copy, the range is copied when it is appended, so the later change to caller[0]
// does not show in the stream.
TEST(RopeWriter, WithoutZeroCopyAppendedRangesAreCopied) {
  Rope rope;
  StreamWriter writer(rope, stream_ids::RequestData, false);
  std::vector<uint8_t> caller = Range(1, 3);
  const byte_range_t range{caller.data(), caller.data() + caller.size()};
  ASSERT_EQ(writer.AppendRange(&range), 0);
  ASSERT_EQ(writer.Flush(), 0);
  caller[0] = 50;
  EXPECT_EQ(Stream(rope, stream_ids::RequestData), Range(1, 3));
}

// The writer only writes. QueryInterface hands back the writer itself, cast to each interface it
// serves, and refuses an unknown id; AddRef and Release both answer 0 here.
TEST(RopeWriter, ReadingIsNotSupportedAndTheInterfacesAnswerAsAStream) {
  Rope rope;
  StreamWriter writer(rope, stream_ids::RequestData, false);
  uint8_t byte = 0;
  EXPECT_EQ(writer.Read(&byte, 1, nullptr), not_supported);
  EXPECT_EQ(writer.SetSize(0), not_supported);
  qor::byte_range_t chunk{};
  EXPECT_EQ(writer.PeekChunk(1, &chunk), not_supported);
  void* out = nullptr;
  EXPECT_EQ(writer.QueryInterface(IIO::iid, &out), 0);
  EXPECT_EQ(out, static_cast<IIO*>(&writer));
  EXPECT_EQ(writer.QueryInterface(qor::IByteRangeIO::iid, &out), 0);
  EXPECT_EQ(out, static_cast<qor::IByteRangeIO*>(&writer));
  EXPECT_EQ(writer.QueryInterface(0x12345678, &out), qor::results::no_interface);
  EXPECT_EQ(writer.AddRef(), 0u);
  EXPECT_EQ(writer.Release(), 0u);
}

// The provider maps the two stream keys to the two writers it was built with, and any other key is
// not_supported. Two interface ids are accepted and a third is refused.
TEST(StreamProvider, HandsOutTheTwoStreamsByKey) {
  Rope rope;
  StreamWriter request(rope, stream_ids::RequestData, false);
  StreamWriter secondary(rope, stream_ids::SecondaryData, false);
  StreamProvider provider(&request, &secondary);
  void* out = nullptr;
  EXPECT_EQ(provider.GetStream(qor::IStreamProvider::request_data, &out), 0);
  EXPECT_EQ(out, static_cast<IIO*>(&request));
  EXPECT_EQ(provider.GetStream(qor::IStreamProvider::secondary_data, &out), 0);
  EXPECT_EQ(out, static_cast<IIO*>(&secondary));
  EXPECT_EQ(provider.GetStream(10, &out), not_supported);
  EXPECT_EQ(provider.QueryInterface(0x4578321A, &out), 0);
  EXPECT_EQ(provider.QueryInterface(0, &out), 0);
  EXPECT_EQ(provider.QueryInterface(0xB7AD6385, &out), qor::results::no_interface);
}

TEST(ReadStreamToVector, CopiesOneStreamOfManyNodes) {
  Rope rope;
  ASSERT_EQ(rope.AddNodeWithData(Counting(0, 3), stream_ids::RequestData), 0);
  ASSERT_EQ(rope.AddNodeWithData(Counting(90, 3), stream_ids::SecondaryData), 0);
  const std::vector<uint8_t> referenced = Range(3, 2);
  // A node that references caller memory, read like any owned node of the request stream.
  ASSERT_EQ(rope.AddReference({referenced.data(), referenced.data() + 2}, stream_ids::RequestData), 0);
  // Copying an empty range adds no node, which node_count of 3 confirms.
  ASSERT_EQ(rope.AddNodeCopy({referenced.data(), referenced.data()}), 0);
  EXPECT_EQ(rope.node_count(), 3u);
  blob_t out;
  // Only request nodes are joined: 0..2 from the first node, then 3, 4 from the reference, giving
  // 0..4.
  ASSERT_EQ(ReadStreamToVector(rope, stream_ids::RequestData, &out), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), Range(0, 5));
}

// AllocateNode hands out a writable buffer of the asked size, and AppendOwnedNode then adds it to
// the rope under the given stream id.
TEST(Rope, AllocatedNodesAreFilledInPlace) {
  Rope rope;
  uint8_t* const node = rope.AllocateNode(3);
  ASSERT_NE(node, nullptr);
  node[0] = 1;
  node[1] = 2;
  node[2] = 3;
  ASSERT_EQ(rope.AppendOwnedNode(stream_ids::RequestData), 0);
  EXPECT_EQ(Stream(rope, stream_ids::RequestData), Range(1, 3));
}

}  // namespace
