#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>

#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/interfaces/remoting_stub.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The parent's end of a connection to a child process over a socket pair: a flat channel
// whose requests the child's stubs answer, and the marshaller that makes proxies for the
// child's handles through a proxy/stub factory. Objects do not travel to the child: its
// MarshalObject answers 0x80000043.
class SocketPairChannel final : public RefCounted<SocketPairChannel, qor::IChannel, qor::IObjectMarshaller> {
 public:
  // Forks a child that runs `child` with its end of the pair and exits with its answer.
  static Ref<SocketPairChannel> Start(const std::function<int(int socket)>& child);

  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  // 0x80020224 when the child is gone or answers no whole reply.
  qor::result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                     uint32_t request_size, const uint8_t* request, qor::blob_t* reply) override;

  qor::result_t QOR_CALL CreateStubHandle(uint32_t, qor::IObject*, uint64_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL MarshalObject(uint32_t, qor::IObject*, uint64_t*) override {
    return qor::results::not_implemented;
  }
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL Reserved9() override { return qor::results::not_implemented; }
  uint32_t QOR_CALL KeepProxy(uint32_t, uint32_t) override { return 0; }

  // Where proxies come from: the factory and the services of `context` (its channel and
  // marshaller are this channel's).
  void use_factory(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context);
  // Closes the parent's end and waits for the child: its exit status, or -1.
  int finish();

 private:
  ~SocketPairChannel() override;
  friend class RefCounted<SocketPairChannel, qor::IChannel, qor::IObjectMarshaller>;
  SocketPairChannel(int socket, pid_t child) : socket_(socket), child_(child) {}

  int socket_;
  pid_t child_;
  qor::IProxyStubFactory* factory_ = nullptr;
  qor::ProxyStubCreationContext context_{};
};

// The child's end: answers each request with the stub of its handle until the parent closes.
class SocketPairServer {
 public:
  explicit SocketPairServer(int socket) : socket_(socket) {}
  ~SocketPairServer();
  SocketPairServer(const SocketPairServer&) = delete;
  SocketPairServer& operator=(const SocketPairServer&) = delete;

  // Serves `object` through a stub of `iid` made by the factory; its handle, 0 on failure.
  uint64_t Export(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context, uint32_t iid,
                  qor::IObject* object);
  // Answers requests until the parent's end closes; 0 then, 1 on a broken request.
  int Run(qor::IStubCallContext* context);

 private:
  int socket_;
  std::map<uint64_t, qor::IStub*> stubs_;
};

}  // namespace qorhost
