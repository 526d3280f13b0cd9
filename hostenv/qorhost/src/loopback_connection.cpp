#include "qorhost/loopback_connection.h"

#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qor/interfaces/tracer.h"

namespace qorhost {

namespace {

uint64_t Handle(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }

// The context of one call of a stub: the marshaller of the stub's side and, when the
// connection offers one, a call scope that records Enter and Leave.
class CallContext final : public qor::IStubCallContext, public qor::ICallScope {
 public:
  CallContext(qor::IObjectMarshaller* marshaller, CallScopeLog* scope) : marshaller_(marshaller), scope_(scope) {}

  uint32_t QOR_CALL AddRef() override { return ++refs_; }
  uint32_t QOR_CALL Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid == qor::IObject::iid || iid == qor::IStubCallContext::iid) {
      *out = static_cast<qor::IStubCallContext*>(this);
    } else if (iid == qor::ICallScope::iid && scope_ != nullptr) {
      *out = static_cast<qor::ICallScope*>(this);
    } else if (iid == qor::IObjectMarshaller::iid) {
      marshaller_->AddRef();
      *out = marshaller_;
      return qor::results::ok;
    } else {
      *out = nullptr;
      return qor::results::no_interface;
    }
    AddRef();
    return qor::results::ok;
  }
  qor::result_t QOR_CALL Enter() override {
    scope_->add("Enter");
    return qor::results::ok;
  }
  qor::result_t QOR_CALL Leave() override {
    scope_->add("Leave");
    return qor::results::ok;
  }

 private:
  ~CallContext() = default;

  std::atomic<uint32_t> refs_{1};
  qor::IObjectMarshaller* marshaller_;
  CallScopeLog* scope_;
};

template <typename I>
I* Service(qor::IServiceLocator* locator) {
  void* service = nullptr;
  if (qor::failed(locator->GetInterface(I::iid, 0, &service))) return nullptr;
  // The locator owns the services for as long as the connection lives.
  static_cast<I*>(service)->Release();
  return static_cast<I*>(service);
}

}  // namespace

void CallScopeLog::add(const char* event) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(event);
}

std::vector<std::string> CallScopeLog::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void CallScopeLog::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

qor::result_t LoopbackSide::QueryInterface(uint32_t iid, void** out) {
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

qor::IStubDispatch* LoopbackSide::PeerStub(uint64_t handle) const {
  std::lock_guard lock(peer_->mutex_);
  const auto found = peer_->stubs_.find(handle);
  if (found == peer_->stubs_.end()) return nullptr;
  found->second->AddRef();
  return found->second;
}

qor::result_t LoopbackSide::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        uint32_t request_size, const uint8_t* request, qor::blob_t* reply) {
  ++sends_;
  if (const qor::result_t failure = transport_failure_.load(); failure != 0) return failure;
  qor::IStubDispatch* const dispatch = PeerStub(Handle(handle_low, handle_high));
  if (dispatch == nullptr) return qor::results::not_found;
  qor::IStub* stub = nullptr;
  qor::result_t answer = dispatch->QueryInterface(qor::IStub::iid, reinterpret_cast<void**>(&stub));
  if (qor::succeeded(answer)) {
    auto* const context =
        new CallContext(static_cast<qor::IObjectMarshaller*>(peer_),
                        connection_.options_.call_scope ? &connection_.scope_log_ : nullptr);
    answer = stub->InvokeFlat(method_word, request, request_size, reply, context);
    context->Release();
    stub->Release();
  }
  dispatch->Release();
  return answer;
}

qor::result_t LoopbackSide::SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word,
                                        qor::remoting::Rope* request, qor::remoting::Rope* reply) {
  ++sends_;
  if (const qor::result_t failure = transport_failure_.load(); failure != 0) return failure;
  qor::IStubDispatch* const dispatch = PeerStub(Handle(handle_low, handle_high));
  if (dispatch == nullptr) return qor::results::not_found;
  auto* const context = new CallContext(static_cast<qor::IObjectMarshaller*>(peer_),
                                        connection_.options_.call_scope ? &connection_.scope_log_ : nullptr);
  const qor::result_t answer = dispatch->Dispatch(method_word, request, reply, context);
  context->Release();
  dispatch->Release();
  return answer;
}

qor::result_t LoopbackSide::MarshalObject(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  if (object == nullptr || handle == nullptr) return qor::results::invalid_argument;
  {
    std::lock_guard lock(mutex_);
    const auto known = exported_.find({object, iid});
    if (known != exported_.end()) {
      *handle = known->second;
      return qor::results::ok;
    }
  }
  qor::ProxyStubCreationContext context = Context();
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  void* made = nullptr;
  if (const qor::result_t created = connection_.factory_->CreateStub(iid, &tagged, object, &made);
      qor::failed(created))
    return created;
  auto* const stub = static_cast<qor::IStub*>(made);
  qor::IStubDispatch* dispatch = nullptr;
  const qor::result_t found = stub->QueryInterface(qor::IStubDispatch::iid, reinterpret_cast<void**>(&dispatch));
  stub->Release();
  if (qor::failed(found)) return found;
  std::lock_guard lock(mutex_);
  *handle = ++last_handle_;
  stubs_.emplace(*handle, dispatch);
  exported_.emplace(std::make_pair(object, iid), *handle);
  return qor::results::ok;
}

qor::result_t LoopbackSide::CreateStubHandle(uint32_t iid, qor::IObject* object, uint64_t* handle) {
  return MarshalObject(iid, object, handle);
}

qor::result_t LoopbackSide::CreateProxy(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  return UnmarshalObject(handle_low, handle_high, iid, out);
}

qor::result_t LoopbackSide::UnmarshalObject(uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  const uint64_t handle = Handle(handle_low, handle_high);
  if (handle == 0) return qor::results::invalid_argument;
  {
    std::lock_guard lock(mutex_);
    const auto known = proxies_.find(handle);
    if (known != proxies_.end()) {
      known->second->AddRef();
      *out = known->second;
      return qor::results::ok;
    }
  }
  qor::ProxyStubCreationContext context = Context();
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  if (const qor::result_t created = connection_.factory_->CreateProxy(iid, &tagged, handle_low, handle_high, out);
      qor::failed(created))
    return created;
  std::lock_guard lock(mutex_);
  proxies_.emplace(handle, static_cast<qor::IObject*>(*out));
  return qor::results::ok;
}

uint32_t LoopbackSide::KeepProxy(uint32_t handle_low, uint32_t handle_high) {
  std::lock_guard lock(mutex_);
  proxies_.erase(Handle(handle_low, handle_high));
  return 0;
}

std::size_t LoopbackSide::stubs() const {
  std::lock_guard lock(mutex_);
  return stubs_.size();
}

std::size_t LoopbackSide::proxies() const {
  std::lock_guard lock(mutex_);
  return proxies_.size();
}

qor::IStubDispatch* LoopbackSide::stub(uint64_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = stubs_.find(handle);
  return found == stubs_.end() ? nullptr : found->second;
}

void LoopbackSide::Close() {
  std::map<uint64_t, qor::IStubDispatch*> stubs;
  {
    std::lock_guard lock(mutex_);
    stubs.swap(stubs_);
    exported_.clear();
  }
  for (const auto& [handle, stub] : stubs) {
    stub->Disconnect();
    stub->Release();
  }
}

LoopbackConnection::LoopbackConnection(qor::IServiceLocator* locator, qor::IProxyStubFactory* factory, Options options)
    : locator_(locator),
      factory_(factory),
      options_(options),
      left_(new LoopbackSide(*this)),
      right_(new LoopbackSide(*this)) {
  left_->peer_ = right_.get();
  right_->peer_ = left_.get();
}

LoopbackConnection::~LoopbackConnection() {
  left_->Close();
  right_->Close();
}

}  // namespace qorhost
