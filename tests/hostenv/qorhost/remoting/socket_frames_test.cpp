// The frames of the socket channel as the other end sends them, read from a byte stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "qorhost/byte_stream.h"
#include "qorhost/socket_pair_connection.h"

namespace {

constexpr qor::result_t request_failed = qor::make_result(0x80020224);
constexpr uint32_t largest_frame = 64u << 20;

// What the other end sent, and what this end wrote to it.
struct Conversation {
  // Bytes the other end sends, with `next` as the read position in them.
  std::vector<uint8_t> sent;
  size_t next = 0;
  std::vector<uint8_t> written;
  // The largest size asked of a single `Read`.
  size_t largest_read = 0;
};

class RecordedStream final : public qorhost::ByteStream {
 public:
  explicit RecordedStream(Conversation& conversation) : c_(conversation) {}

  bool Read(void* data, size_t size) override {
    c_.largest_read = std::max(c_.largest_read, size);
    // When fewer bytes remain than were asked for, the rest is consumed and the read fails, as
    // when the other end closes.
    if (c_.sent.size() - c_.next < size) {
      c_.next = c_.sent.size();
      return false;
    }
    if (size != 0) std::memcpy(data, c_.sent.data() + c_.next, size);
    c_.next += size;
    return true;
  }
  bool Write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    c_.written.insert(c_.written.end(), bytes, bytes + size);
    return true;
  }
  // Always readable, so the channel never waits.
  bool Readable(int) override { return true; }
  void Close() override {}

 private:
  Conversation& c_;
};

void PutWord(std::vector<uint8_t>& bytes, uint32_t word) {
  // Writes the word little-endian: 0x12345678 becomes 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

// A frame: its size, then its words and bytes.
std::vector<uint8_t> Frame(const std::vector<uint32_t>& words, const std::vector<uint8_t>& bytes = {}) {
  std::vector<uint8_t> frame;
  // The size counts the words and bytes but not the size word itself. For example, `Frame({2, 0},
  // {0xAB, 0xCD})` has size 4 × 2 + 2 = 10.
  PutWord(frame, static_cast<uint32_t>(words.size() * 4 + bytes.size()));
  for (const uint32_t word : words) PutWord(frame, word);
  frame.insert(frame.end(), bytes.begin(), bytes.end());
  return frame;
}

qor::result_t Call(Conversation& conversation, qor::blob_t& reply) {
  // A new channel is made for each call over the same conversation. The one-byte request goes out
  // as `Frame({1, 1, 0, 3}, {7})`.
  const qorhost::Ref<qorhost::SocketPairChannel> end =
      qorhost::SocketPairChannel::Over(std::make_unique<RecordedStream>(conversation));
  const uint8_t request[] = {7};
  return end->SendReceive(1, 0, 3, sizeof request, request, &reply);
}

TEST(SocketFrames, ARequestOfTheOtherEndIsAnsweredBeforeTheReplyIsTaken) {
  Conversation conversation;
  // A call back to a handle this end never gave out, then the reply.
  const std::vector<uint8_t> call_back = Frame({1, 9, 0, 4});
  const std::vector<uint8_t> reply_frame = Frame({2, 0}, {0xAB, 0xCD});
  conversation.sent = call_back;
  conversation.sent.insert(conversation.sent.end(), reply_frame.begin(), reply_frame.end());
  qor::blob_t reply;
  EXPECT_EQ(Call(conversation, reply), 0);
  EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end()), (std::vector<uint8_t>{0xAB, 0xCD}));
  // This end answers the call back with a reply frame carrying 0x8000004C, and only then takes its
  // own reply.
  std::vector<uint8_t> expected = Frame({1, 1, 0, 3}, {7});
  const std::vector<uint8_t> answer = Frame({2, 0x8000004C});
  expected.insert(expected.end(), answer.begin(), answer.end());
  EXPECT_EQ(conversation.written, expected);
}

TEST(SocketFrames, BrokenFramesFailTheCall) {
  const struct {
    const char* what;
    std::vector<uint8_t> sent;
  } cases[] = {
      {"nothing", {}},
      {"part of a size word", {8, 0}},
      {"a frame shorter than its size", {9, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"a frame too short for a reply", Frame({2})},
      {"a frame of another kind", Frame({3, 0})},
      {"a request too short for its header", Frame({1, 1, 0})},
      {"a failure of the other end", Frame({2, 0x80020226}, {1, 2})},
  };
  // Each broken input must fail the call and leave the reply empty.
  for (const auto& c : cases) {
    Conversation conversation;
    conversation.sent = c.sent;
    qor::blob_t reply;
    const qor::result_t answer = Call(conversation, reply);
    EXPECT_TRUE(qor::failed(answer)) << c.what;
    EXPECT_TRUE(reply.empty()) << c.what;
  }
}

TEST(SocketFrames, ASizeWordOverTheLargestFrameIsRefusedUnread) {
  Conversation conversation;
  // The size word is 67108865, one byte over the 64 MiB limit of 67108864.
  PutWord(conversation.sent, largest_frame + 1);
  conversation.sent.resize(conversation.sent.size() + 8, 0);
  qor::blob_t reply;
  EXPECT_EQ(Call(conversation, reply), request_failed);
  // Only the four bytes of the size word are consumed. The eight bytes after it stay unread.
  EXPECT_EQ(conversation.next, 4u) << "nothing after the size word was read";
}

TEST(SocketFrames, ASizeWordAloneCommitsNoMemory) {
  // The largest frame announced, and a few of its bytes before the other end goes.
  Conversation conversation;
  // This announces the full 64 MiB but sends only 16 more bytes.
  PutWord(conversation.sent, largest_frame);
  conversation.sent.resize(conversation.sent.size() + 16, 0);
  qor::blob_t reply;
  EXPECT_EQ(Call(conversation, reply), request_failed);
  // No single read may ask for more than 65536 bytes, so the frame is read in pieces rather than
  // into one buffer of its announced size.
  EXPECT_LE(conversation.largest_read, size_t{64} << 10);
}

}  // namespace
