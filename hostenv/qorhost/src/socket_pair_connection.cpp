/*
 * Carries object calls between two processes, or over any ByteStream, as frames that each start
 * with their size. Start creates a Unix socket pair and forks. The child runs the given function
 * with its end of the pair and exits with that function's result, while the parent keeps the other
 * end and the child's pid. SendReceive holds the conversation mutex while it writes a request and
 * reads frames until the reply arrives, answering any requests that arrive first through Answer;
 * Serve only answers requests. Objects that cross the channel are exported and proxied through
 * objects_, using the factory set by use_factory.
 */
#include "qorhost/socket_pair_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace qorhost {

namespace {

// The single code returned for a failed write, a failed read or a malformed frame during a
// conversation.
constexpr qor::result_t request_failed = qor::make_result(0x80020224);

// Every frame starts with its kind: a request {kind, handle low, handle high, method word,
// request bytes} or a reply {kind, result, reply bytes}.
constexpr uint32_t request_frame = 1;
constexpr uint32_t reply_frame = 2;
// Four 32-bit words: kind, handle low, handle high and method word.
constexpr size_t request_header = 16;
// Two 32-bit words: kind and result.
constexpr size_t reply_header = 8;
// A size word beyond this is a broken frame, not a request for that much memory.
constexpr uint32_t max_frame = 64u << 20;
// The most a frame grows by before each read.
constexpr size_t read_chunk = 64u << 10;

// The end of a socket pair.
class SocketStream final : public ByteStream {
 public:
  explicit SocketStream(int socket) : socket_(socket) {}
  ~SocketStream() override { Close(); }

  bool Read(void* data, size_t size) override {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size != 0) {
      // A short read is continued. End of stream (0) or an error stops the read with false, which
      // can leave data partly filled.
      const ssize_t read = socket_ < 0 ? -1 : ::read(socket_, bytes, size);
      if (read <= 0) return false;
      bytes += read;
      size -= static_cast<size_t>(read);
    }
    return true;
  }

  bool Write(const void* data, size_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size != 0) {
      // An end that is gone must fail the call, not end the process.
      const ssize_t written = socket_ < 0 ? -1 : ::send(socket_, bytes, size, MSG_NOSIGNAL);
      if (written <= 0) return false;
      bytes += written;
      size -= static_cast<size_t>(written);
    }
    return true;
  }

  bool Readable(int timeout) override {
    if (socket_ < 0) return false;
    pollfd waiting{socket_, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&waiting, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    // A timeout of -1 waits without limit, and 0 only polls. A signal restarts the wait with the
    // full timeout.
    return ready > 0;
  }

  void Close() override {
    // Can be called more than once: after the first close socket_ is -1, so later Read, Write and
    // Readable calls fail at once.
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  int socket_;
};

// On the stream a frame is its size, then the bytes.
bool WriteFrame(ByteStream& stream, const std::vector<uint8_t>& frame) {
  // The size word is written in host byte order, like every word that Put writes.
  const auto size = static_cast<uint32_t>(frame.size());
  return stream.Write(&size, sizeof size) && stream.Write(frame.data(), frame.size());
}

// The frame grows as its bytes arrive, so that a size word alone commits no memory.
bool ReadFrame(ByteStream& stream, std::vector<uint8_t>& frame) {
  uint32_t size = 0;
  // An oversized size word is refused before any memory is taken. For example, a word claiming 100
  // MiB fails here.
  if (!stream.Read(&size, sizeof size) || size > max_frame) return false;
  frame.clear();
  while (frame.size() < size) {
    const size_t at = frame.size();
    const size_t part = std::min<size_t>(size - at, read_chunk);
    // For example, a frame of 150 KiB grows to 64 KiB, then 128 KiB, then 150 KiB, and each part
    // is read before the next resize.
    frame.resize(at + part);
    if (!stream.Read(frame.data() + at, part)) return false;
  }
  return true;
}

template <typename T>
void Put(std::vector<uint8_t>& frame, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  frame.insert(frame.end(), bytes, bytes + sizeof value);
}

uint32_t Word(const std::vector<uint8_t>& frame, size_t offset) {
  uint32_t word = 0;
  // memcpy avoids an unaligned read. The caller must already have checked that the frame holds
  // offset plus four bytes.
  std::memcpy(&word, frame.data() + offset, sizeof word);
  return word;
}

}  // namespace

Ref<SocketPairChannel> SocketPairChannel::Start(const std::function<int(SocketPairChannel& end)>& child) {
  int sockets[2];
  // An empty Ref means the channel could not be created.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) return Ref<SocketPairChannel>();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(sockets[0]);
    ::close(sockets[1]);
    return Ref<SocketPairChannel>();
  }
  if (pid == 0) {
    ::close(sockets[0]);
    int status = 0;
    {
      // This block ends before _exit, so the child's channel is destroyed here; _exit itself runs
      // no destructors.
      const Ref<SocketPairChannel> end(new SocketPairChannel(std::make_unique<SocketStream>(sockets[1]), 0));
      status = child(*end);
      // Closing the child's end makes the parent's reads see end of stream.
      end->finish();
    }
    ::_exit(status);
  }
  ::close(sockets[1]);
  // Only the parent's end records the pid, so only the parent waits for the child in finish.
  return Ref<SocketPairChannel>(new SocketPairChannel(std::make_unique<SocketStream>(sockets[0]), pid));
}

Ref<SocketPairChannel> SocketPairChannel::Over(std::unique_ptr<ByteStream> stream) {
  return Ref<SocketPairChannel>(new SocketPairChannel(std::move(stream), 0));
}

SocketPairChannel::~SocketPairChannel() { finish(); }

// Can run more than once. It closes the stream, reaps the child once and resets child_ to 0, then
// returns the last exit status it recorded.
int SocketPairChannel::finish() {
  {
    std::lock_guard lock(conversation_);
    stream_->Close();
  }
  if (child_ > 0) {
    int waited_status = 0;
    // If the child did not exit normally, for example because a signal killed it, exit_status_
    // keeps its earlier value.
    if (::waitpid(child_, &waited_status, 0) > 0 && WIFEXITED(waited_status)) exit_status_ = WEXITSTATUS(waited_status);
    child_ = 0;
  }
  objects_.Close();
  return exit_status_;
}

qor::result_t SocketPairChannel::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                             uint32_t request_size, const uint8_t* request, qor::blob_t* reply) {
  std::vector<uint8_t> frame;
  Put(frame, request_frame);
  Put(frame, handle_low);
  Put(frame, handle_high);
  Put(frame, method_word);
  frame.insert(frame.end(), request, request + request_size);
  // The frame is built outside the lock. The lock then covers the whole exchange, including any
  // callbacks answered on the way.
  std::lock_guard lock(conversation_);
  if (!WriteFrame(*stream_, frame)) return request_failed;
  for (;;) {
    // frame is reused for each incoming frame, so the request bytes are overwritten.
    if (!ReadFrame(*stream_, frame) || frame.size() < reply_header) return request_failed;
    if (Word(frame, 0) == reply_frame) break;
    // The other end calls back before it answers.
    if (Word(frame, 0) != request_frame || !Answer(frame)) return request_failed;
  }
  // The result sits at offset 4, after the kind. A failing result discards any reply bytes.
  const qor::result_t answer = static_cast<qor::result_t>(Word(frame, 4));
  if (qor::failed(answer)) return answer;
  // The reply bytes are appended after whatever the caller's blob already held.
  reply->append(frame.begin() + reply_header, frame.end());
  return qor::results::ok;
}

bool SocketPairChannel::Answer(const std::vector<uint8_t>& frame) {
  if (frame.size() < request_header) return false;
  qor::blob_t reply;
  // The context names this channel as marshaller, so objects passed in the call are handled
  // through this channel. The context is released once the call returns.
  auto* const context = new StubCallContext(static_cast<qor::IObjectMarshaller*>(this), nullptr);
  const qor::result_t answer =
      objects_.InvokeFlat(HandleOf(Word(frame, 4), Word(frame, 8)), Word(frame, 12), frame.data() + request_header,
                          static_cast<uint32_t>(frame.size() - request_header), &reply, context);
  context->Release();
  std::vector<uint8_t> out;
  Put(out, reply_frame);
  // The invoke result is sent back as it is, even a failure. Answer returns false only when the
  // reply cannot be written.
  Put(out, answer);
  out.insert(out.end(), reply.begin(), reply.end());
  return WriteFrame(*stream_, out);
}

int SocketPairChannel::Serve() {
  int status = 0;
  std::vector<uint8_t> frame;
  for (bool open = true; open;) {
    // Waits without limit. A closed or failed stream ends serving with status 0.
    if (!stream_->Readable(-1)) break;
    std::lock_guard lock(conversation_);
    // A call of another thread may have taken what was there to read.
    if (!stream_->Readable(0)) continue;
    if (!ReadFrame(*stream_, frame)) break;
    // A frame shorter than a reply header, a frame whose kind is not request, or a failed answer
    // ends serving with status 1.
    open = frame.size() >= reply_header && Word(frame, 0) == request_frame && Answer(frame);
    if (!open) status = 1;
  }
  // Exported objects are closed whenever serving ends, on every path out of the loop.
  objects_.Close();
  return status;
}

void SocketPairChannel::use_factory(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context) {
  factory_ = factory;
  context_ = context;
  // The channel puts itself into the creation context, so the proxies and stubs created through it
  // call back into this channel.
  context_.channel = static_cast<qor::IChannel*>(this);
  context_.marshaller = static_cast<qor::IObjectMarshaller*>(this);
}

qor::result_t SocketPairChannel::MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  // Until use_factory has been called, no object can cross the channel, and marshalling answers
  // not_implemented.
  if (factory_ == nullptr) return qor::results::not_implemented;
  return objects_.Export(factory_, context_, iid, object, handle);
}

qor::result_t SocketPairChannel::CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  return MarshalObject(iid, object, handle);
}

qor::result_t SocketPairChannel::CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  return UnmarshalObject(handle_low, handle_high, iid, out);
}

qor::result_t SocketPairChannel::UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  if (factory_ == nullptr) {
    if (out != nullptr) *out = nullptr;
    return qor::results::not_implemented;
  }
  return objects_.Proxy(factory_, context_, handle_low, handle_high, iid, out);
}

uint32_t SocketPairChannel::KeepProxy(uint32_t handle_low, uint32_t handle_high) {
  objects_.Forget(handle_low, handle_high);
  // The handle is forgotten in objects_, and the call answers 0.
  return 0;
}

}  // namespace qorhost
