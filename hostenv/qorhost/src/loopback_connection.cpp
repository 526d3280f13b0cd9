/*
 * Joins two in-process sides so that calls marshalled on one side run directly on the other side's
 * exported objects. The connection builds both sides and makes each the other's peer. A send
 * counts itself and answers an injected transport failure if one is set; otherwise the peer's
 * object table runs the stub with a fresh call context. Both sides build their proxy and stub
 * contexts from the connection's locator, factory and options, and the connection closes both
 * object tables when it is destroyed.
 */
#include "qorhost/loopback_connection.h"

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/tracer.h"

namespace qorhost {

namespace {

// Answers null when the lookup fails or yields null, so the context fields for missing services
// stay null.
template <typename I>
I* Service(qor::IServiceLocator* locator) {
  void* service = nullptr;
  if (qor::failed(locator->GetInterface(I::iid, 0, &service)) || service == nullptr) return nullptr;
  // The locator owns the services for as long as the connection lives.
  static_cast<I*>(service)->Release();
  return static_cast<I*>(service);
}

}  // namespace

qor::result_t LoopbackSide::QueryInterface(uint32_t iid, void** out) {
  // The rope channel is offered only when the connection's options enable ropes; every other
  // interface goes to the base lookup.
  if (iid == qor::IRopeChannel::iid && !connection_.options_.ropes) {
    *out = nullptr;
    return qor::results::no_interface;
  }
  return RefCounted::QueryInterface(iid, out);
}

qor::ProxyStubCreationContext LoopbackSide::Context() {
  qor::IServiceLocator* const locator = connection_.locator_;
  return {locator,
          Service<qor::IAllocator>(locator),
          Service<qor::ITracer>(locator),
          Service<qor::IRemotingSerializer>(locator),
          connection_.service_.get(),
          static_cast<qor::IChannel*>(this),
          static_cast<qor::IObjectMarshaller*>(this),
          Service<qor::IMetaInfoProvider>(locator),
          connection_.options_.flags};
}

qor::IStubCallContext* LoopbackSide::CallContext() {
  // Each call gets a new context, which writes to the connection's shared scope log only when
  // call_scope is set; the caller releases it after dispatch.
  return new StubCallContext(static_cast<qor::IObjectMarshaller*>(this),
                             connection_.options_.call_scope ? &connection_.scope_log_ : nullptr);
}

qor::result_t LoopbackSide::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        uint32_t request_size, const uint8_t* request, qor::blob_t* reply) {
  // The send is counted even when an injected failure answers without reaching the peer.
  ++sends_;
  if (const qor::result_t failure = transport_failure_.load(); failure != 0) return failure;
  // The context comes from the peer, because the peer's objects run the call, and it is released
  // whatever the invoke answers.
  qor::IStubCallContext* const context = peer_->CallContext();
  const qor::result_t answer =
      peer_->objects_.InvokeFlat(HandleOf(handle_low, handle_high), method_word, request, request_size, reply, context);
  context->Release();
  return answer;
}

qor::result_t LoopbackSide::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        qor::remoting::Rope* request, qor::remoting::Rope* reply) {
  ++sends_;
  if (const qor::result_t failure = transport_failure_.load(); failure != 0) return failure;
  qor::IStubDispatch* const dispatch = peer_->objects_.Stub(HandleOf(handle_low, handle_high));
  // An unknown handle answers not_found; a stub that is found is released after it dispatches.
  if (dispatch == nullptr) return qor::results::not_found;
  qor::IStubCallContext* const context = peer_->CallContext();
  const qor::result_t answer = dispatch->Dispatch(method_word, request, reply, context);
  context->Release();
  dispatch->Release();
  return answer;
}

qor::result_t LoopbackSide::MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  return objects_.Export(connection_.factory_, Context(), iid, object, handle);
}

qor::result_t LoopbackSide::CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  // On this transport, making a stub handle is the same operation as marshalling, and making a
  // proxy is the same as unmarshalling.
  return MarshalObject(iid, object, handle);
}

qor::result_t LoopbackSide::CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  return UnmarshalObject(handle_low, handle_high, iid, out);
}

qor::result_t LoopbackSide::UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  return objects_.Proxy(connection_.factory_, Context(), handle_low, handle_high, iid, out);
}

// Drops the handle from this side's table and always answers 0.
uint32_t LoopbackSide::KeepProxy(uint32_t handle_low, uint32_t handle_high) {
  objects_.Forget(handle_low, handle_high);
  return 0;
}

LoopbackConnection::LoopbackConnection(qor::IServiceLocator* locator, qor::IProxyStubFactory* factory, Options options)
    : locator_(locator),
      factory_(factory),
      options_(options),
      left_(new LoopbackSide(*this)),
      right_(new LoopbackSide(*this)) {
  // Each side reaches the other through peer_, which can only be set once both sides exist.
  left_->peer_ = right_.get();
  right_->peer_ = left_.get();
}

LoopbackConnection::~LoopbackConnection() {
  // The tables close in the destructor body, which runs before the member sides themselves are
  // destroyed.
  left_->objects_.Close();
  right_->objects_.Close();
}

}  // namespace qorhost
