#include "qorhost/socket_pair_connection.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qorhost {

namespace {

constexpr qor::result_t request_failed = qor::make_result(0x80020224);

bool WriteAll(int socket, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size != 0) {
    // A child that is gone must fail the call, not end the process.
    const ssize_t written = ::send(socket, bytes, size, MSG_NOSIGNAL);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int socket, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size != 0) {
    const ssize_t read = ::read(socket, bytes, size);
    if (read <= 0) return false;
    bytes += read;
    size -= static_cast<size_t>(read);
  }
  return true;
}

// A frame: its size, then the bytes.
bool WriteFrame(int socket, const std::vector<uint8_t>& frame) {
  const auto size = static_cast<uint32_t>(frame.size());
  return WriteAll(socket, &size, sizeof size) && WriteAll(socket, frame.data(), frame.size());
}

bool ReadFrame(int socket, std::vector<uint8_t>& frame) {
  uint32_t size = 0;
  if (!ReadAll(socket, &size, sizeof size)) return false;
  frame.resize(size);
  return ReadAll(socket, frame.data(), size);
}

template <typename T>
void Put(std::vector<uint8_t>& frame, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  frame.insert(frame.end(), bytes, bytes + sizeof value);
}

}  // namespace

Ref<SocketPairChannel> SocketPairChannel::Start(const std::function<int(int socket)>& child) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) return Ref<SocketPairChannel>();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(sockets[0]);
    ::close(sockets[1]);
    return Ref<SocketPairChannel>();
  }
  if (pid == 0) {
    ::close(sockets[0]);
    const int status = child(sockets[1]);
    ::close(sockets[1]);
    ::_exit(status);
  }
  ::close(sockets[1]);
  return Ref<SocketPairChannel>(new SocketPairChannel(sockets[0], pid));
}

SocketPairChannel::~SocketPairChannel() { finish(); }

int SocketPairChannel::finish() {
  if (socket_ >= 0) {
    ::close(socket_);
    socket_ = -1;
  }
  if (child_ <= 0) return -1;
  int status = 0;
  const pid_t waited = ::waitpid(child_, &status, 0);
  child_ = 0;
  return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

qor::result_t SocketPairChannel::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                             uint32_t request_size, const uint8_t* request, qor::blob_t* reply) {
  std::vector<uint8_t> frame;
  Put(frame, handle_low);
  Put(frame, handle_high);
  Put(frame, method_word);
  frame.insert(frame.end(), request, request + request_size);
  if (socket_ < 0 || !WriteFrame(socket_, frame) || !ReadFrame(socket_, frame) || frame.size() < 4)
    return request_failed;
  qor::result_t answer = 0;
  std::memcpy(&answer, frame.data(), sizeof answer);
  if (qor::failed(answer)) return answer;
  reply->append(frame.begin() + 4, frame.end());
  return qor::results::ok;
}

void SocketPairChannel::use_factory(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context) {
  factory_ = factory;
  context_ = context;
  context_.channel = static_cast<qor::IChannel*>(this);
  context_.marshaller = static_cast<qor::IObjectMarshaller*>(this);
}

qor::result_t SocketPairChannel::CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  return UnmarshalObject(handle_low, handle_high, iid, out);
}

qor::result_t SocketPairChannel::UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  if (factory_ == nullptr) return qor::results::not_implemented;
  if (handle_low == 0 && handle_high == 0) return qor::results::invalid_argument;
  const qor::tagged_creation_context_t tagged{&context_, qor::tagged_creation_context_t::valid_tag};
  return factory_->CreateProxy(iid, &tagged, handle_low, handle_high, out);
}

SocketPairServer::~SocketPairServer() {
  for (const auto& [handle, stub] : stubs_) {
    stub->Disconnect();
    stub->Release();
  }
}

uint64_t SocketPairServer::Export(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context,
                                  uint32_t iid, qor::IObject* object) {
  const qor::tagged_creation_context_t tagged{const_cast<qor::ProxyStubCreationContext*>(&context),
                                              qor::tagged_creation_context_t::valid_tag};
  void* stub = nullptr;
  if (qor::failed(factory->CreateStub(iid, &tagged, object, &stub))) return 0;
  const uint64_t handle = stubs_.size() + 1;
  stubs_.emplace(handle, static_cast<qor::IStub*>(stub));
  return handle;
}

int SocketPairServer::Run(qor::IStubCallContext* context) {
  std::vector<uint8_t> frame;
  while (ReadFrame(socket_, frame)) {
    if (frame.size() < 12) return 1;
    uint32_t words[3];
    std::memcpy(words, frame.data(), sizeof words);
    const uint64_t handle = uint64_t{words[1]} << 32 | words[0];
    const auto stub = stubs_.find(handle);
    qor::blob_t reply;
    const qor::result_t answer =
        stub == stubs_.end() ? qor::results::not_found
                             : stub->second->InvokeFlat(words[2], frame.data() + 12,
                                                        static_cast<uint32_t>(frame.size() - 12), &reply, context);
    std::vector<uint8_t> out;
    Put(out, answer);
    out.insert(out.end(), reply.begin(), reply.end());
    if (!WriteFrame(socket_, out)) return 1;
  }
  return 0;
}

}  // namespace qorhost
