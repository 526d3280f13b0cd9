#pragma once

#include <atomic>
#include <cstdint>

#include "call_frame.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/objptr.h"
#include "wire_format.h"

namespace qor::remoting {

// What every proxy holds of its connection, and the calls it makes through it: a method call
// (SyncMethodProxy5), a remote QueryInterface (InternalQueryInterface) and the hand-over to
// the channel (DoSendReceiveWithRopes). Made in memory of the connection's allocator, which
// takes it back at the last Release.
class ProxyBase {
 public:
  ProxyBase(const ProxyStubCreationContext& context, RemoteHandle handle) noexcept;
  virtual ~ProxyBase();
  ProxyBase(const ProxyBase&) = delete;
  ProxyBase& operator=(const ProxyBase&) = delete;

  // Marshals, sends and reads back one call; its failure, else 0 (the remote result is the
  // frame's).
  result_t SyncMethodProxy5(const MethodDescriptor& method, CallFrame& frame) noexcept;
  result_t InternalQueryInterface(uint32_t iid, void** out) noexcept;
  result_t DoSendReceiveWithRopes(uint32_t method_word, Rope& request, Rope& reply) noexcept;

  uint32_t AddRefProxy() noexcept { return ++references_; }
  // At 0 the marshaller may keep the proxy (answer 1); otherwise it is destroyed and its
  // memory goes back to the allocator.
  uint32_t ReleaseProxy() noexcept;

  RemoteHandle handle() const noexcept { return handle_; }

 private:
  void TraceCall(const char* text, result_t error, const MethodDescriptor& method) const noexcept;

  objptr_t<IAllocator> allocator_;
  objptr_t<IRemotingSerializer> serializer_;
  objptr_t<IRemotingService> service_;
  objptr_t<IObject> channel_;
  objptr_t<IObjectMarshaller> marshaller_;
  objptr_t<ITracer> tracer_;
  objptr_t<IMetaInfoProvider> provider_;
  RemoteHandle handle_;
  uint32_t flags_;
  std::atomic<uint32_t> references_{1};
};

// The proxy of interface I: every method goes through the proxy base.
template <typename I>
class ProxyOf : public I, public ProxyBase {
 public:
  ProxyOf(const ProxyStubCreationContext& context, RemoteHandle handle) noexcept : ProxyBase(context, handle) {}

  uint32_t QOR_CALL AddRef() override { return AddRefProxy(); }
  uint32_t QOR_CALL Release() override { return ReleaseProxy(); }
  // Nothing is answered locally.
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override { return InternalQueryInterface(iid, out); }

 protected:
  // The call's failure, else the result the remote method returned.
  result_t Call(uint16_t methodId, CallFrame& frame, result_t& remote_result) noexcept {
    const result_t sent = SyncMethodProxy5({I::iid, methodId, 0}, frame);
    return failed(sent) ? sent : remote_result;
  }
};

}  // namespace qor::remoting
