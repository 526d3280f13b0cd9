#pragma once

#include <atomic>
#include <cstdint>

#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/interfaces/remoting_stub.h"
#include "qor/interfaces/service_locator.h"
#include "qorhost/ref_counted.h"
#include "qorhost/remoting_objects.h"

namespace qorhost {

// The host's remoting service: held by proxies and stubs, asked for nothing.
class RemotingService final : public RefCounted<RemotingService, qor::IRemotingService> {
 private:
  ~RemotingService() override = default;
  friend class RefCounted<RemotingService, qor::IRemotingService>;
};

class LoopbackConnection;

// One side of a loopback connection: its channel sends to the stubs of the other side (flat,
// or as ropes when the connection carries them), and its object marshaller makes stubs of
// this side's objects and proxies of the other side's through the proxy/stub factory.
class LoopbackSide final
    : public RefCounted<LoopbackSide, qor::IChannel, qor::IRopeChannel, qor::IObjectMarshaller> {
 public:
  // The rope channel only when the connection carries ropes.
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                     uint32_t request_size, const uint8_t* request, qor::blob_t* reply) override;
  qor::result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                     qor::remoting::Rope* request, qor::remoting::Rope* reply) override;

  qor::result_t QOR_CALL CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) override;
  qor::result_t QOR_CALL Reserved5() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved6() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) override;
  qor::result_t QOR_CALL Reserved9() override { return qor::results::not_implemented; }
  uint32_t QOR_CALL KeepProxy(uint32_t handle_low, uint32_t handle_high) override;

  // A proxy on this side of an object of the other side: the other side exports it.
  template <typename I>
  I* proxy_for(I* object) {
    void* proxy = nullptr;
    uint64_t handle = 0;
    if (qor::failed(peer_->MarshalObject(I::iid, object, &handle)) ||
        qor::failed(UnmarshalObject(static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32), I::iid,
                                    &proxy)))
      return nullptr;
    return static_cast<I*>(proxy);
  }

  // The transport answers `code` to every request until 0 restores it.
  void fail_transport(qor::result_t code) { transport_failure_ = code; }
  unsigned sends() const { return sends_.load(); }
  std::size_t stubs() const { return objects_.stubs(); }
  std::size_t proxies() const { return objects_.proxies(); }
  // The stub of a handle, not referenced; null when there is none.
  qor::IStubDispatch* stub(uint64_t handle) const { return objects_.PeekStub(handle); }

 private:
  friend class LoopbackConnection;
  friend class RefCounted<LoopbackSide, qor::IChannel, qor::IRopeChannel, qor::IObjectMarshaller>;
  LoopbackSide(LoopbackConnection& connection) : connection_(connection) {}
  ~LoopbackSide() override = default;

  qor::ProxyStubCreationContext Context();
  // A call context of this side's stubs.
  qor::IStubCallContext* CallContext();

  LoopbackConnection& connection_;
  LoopbackSide* peer_ = nullptr;
  RemotingObjects objects_;
  std::atomic<qor::result_t> transport_failure_{0};
  std::atomic<unsigned> sends_{0};
};

// A connection inside one process between two sides, through the proxy/stub factory of a
// loaded module. `flags` are the connection flags of every proxy and stub made
// (ProxyStubCreationContext); the call contexts offer a call scope when asked to.
class LoopbackConnection {
 public:
  struct Options {
    uint32_t flags = 0;
    bool ropes = true;
    bool call_scope = true;
  };

  // `locator` gives the allocator, tracer, remoting serializer and metainfo provider.
  LoopbackConnection(qor::IServiceLocator* locator, qor::IProxyStubFactory* factory, Options options);
  ~LoopbackConnection();
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  LoopbackSide& left() { return *left_.get(); }
  LoopbackSide& right() { return *right_.get(); }
  const Options& options() const { return options_; }
  CallScopeLog& scope_log() { return scope_log_; }

 private:
  friend class LoopbackSide;

  qor::IServiceLocator* locator_;
  qor::IProxyStubFactory* factory_;
  Options options_;
  Ref<RemotingService> service_ = Ref<RemotingService>::make();
  CallScopeLog scope_log_;
  Ref<LoopbackSide> left_;
  Ref<LoopbackSide> right_;
};

}  // namespace qorhost
