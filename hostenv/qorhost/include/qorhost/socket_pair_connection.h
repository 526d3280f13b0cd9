#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/interfaces/remoting_stub.h"
#include "qorhost/byte_stream.h"
#include "qorhost/ref_counted.h"
#include "qorhost/remoting_objects.h"

namespace qorhost {

// One end of a connection between a host and a child process over a socket pair. Each end is
// a flat channel whose requests the other end's stubs answer, and an object marshaller: it
// makes stubs of its own objects (MarshalObject, CreateStubHandle) and proxies of the other
// end's handles (UnmarshalObject, CreateProxy) through a proxy/stub factory. An end that
// waits for its reply answers the requests the other end sends meanwhile, so a call may be
// answered by calls back, as a subscriber's sink is called from the other process.
//
// One conversation at a time: a call from a second thread waits until the first one has its
// reply.
class SocketPairChannel final : public RefCounted<SocketPairChannel, qor::IChannel, qor::IObjectMarshaller> {
 public:
  // Forks a child that runs `child` with its own end and exits with its answer; the host's
  // end, or null when no child could be started.
  static Ref<SocketPairChannel> Start(const std::function<int(SocketPairChannel& end)>& child);
  // An end without a child, whose frames come from the stream and whose answers go to it.
  static Ref<SocketPairChannel> Over(std::unique_ptr<ByteStream> stream);

  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  // 0x80020224 when the other end is gone or answers no whole reply.
  qor::result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                     uint32_t request_size, const uint8_t* request, qor::blob_t* reply) override;

  qor::result_t QOR_CALL CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL Reserved9() override { return qor::results::not_implemented; }
  uint32_t QOR_CALL KeepProxy(uint32_t handle_low, uint32_t handle_high) override;

  // Where proxies and stubs come from: the factory and the services of `context` (its channel
  // and marshaller are this end's). Without it both answer 0x80000043.
  void use_factory(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context);
  // Answers the other end's requests until it closes, then lets the stubs go: 0, or 1 when a
  // frame was broken.
  int Serve();
  // Closes this end and lets the stubs go; in the host, waits for the child: its exit status
  // (on later calls too), or -1.
  int finish();
  std::size_t stubs() const { return objects_.stubs(); }
  std::size_t proxies() const { return objects_.proxies(); }

 private:
  ~SocketPairChannel() override;
  friend class RefCounted<SocketPairChannel, qor::IChannel, qor::IObjectMarshaller>;
  SocketPairChannel(std::unique_ptr<ByteStream> stream, pid_t child) : stream_(std::move(stream)), child_(child) {}

  // Answers a request frame of the other end; false when it is broken or the reply could not
  // be sent.
  bool Answer(const std::vector<uint8_t>& frame);

  std::unique_ptr<ByteStream> stream_;
  pid_t child_;
  int exit_status_ = -1;
  qor::IProxyStubFactory* factory_ = nullptr;
  qor::ProxyStubCreationContext context_{};
  // Held while a request waits for its reply, and while a request of the other end is read
  // and answered; a request answered by a call back takes it again on the same thread.
  std::recursive_mutex conversation_;
  RemotingObjects objects_;
};

}  // namespace qorhost
