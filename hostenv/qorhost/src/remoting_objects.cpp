/*
 * Keeps the remoting objects of a host: a log of call-scope events, a call context for stubs, and
 * tables of exported stubs and imported proxies. StubCallContext counts its own references,
 * exposes ICallScope only when it has a scope log, and hands out its marshaller for
 * IObjectMarshaller. RemotingObjects guards three maps with one mutex. One maps handles to stub
 * dispatch interfaces, one maps (object, iid) pairs to handles so each is exported once, and one
 * maps handles to proxies. Export and Proxy call the factory outside the lock; InvokeFlat forwards
 * a call to a stub by handle; Close disconnects and releases every stub.
 */
#include "qorhost/remoting_objects.h"

namespace qorhost {

void CallScopeLog::add(const char* event) {
  std::lock_guard lock(mutex_);
  // The event text is copied into the log, so the caller's pointer need not outlive the call.
  events_.emplace_back(event);
}

std::vector<std::string> CallScopeLog::events() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so the caller can read it without holding the mutex.
  return events_;
}

void CallScopeLog::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

uint32_t StubCallContext::Release() {
  const uint32_t left = --refs_;
  // The object deletes itself at zero and must not be touched after that.
  if (left == 0) delete this;
  return left;
}

qor::result_t StubCallContext::QueryInterface(uint32_t iid, void** out) {
  // IObject and IStubCallContext return the same pointer. ICallScope is offered only with a scope
  // log, so Enter and Leave are reached through it only when scope_ is set.
  if (iid == qor::IObject::iid || iid == qor::IStubCallContext::iid) {
    *out = static_cast<qor::IStubCallContext*>(this);
  } else if (iid == qor::ICallScope::iid && scope_ != nullptr) {
    *out = static_cast<qor::ICallScope*>(this);
  } else if (iid == qor::IObjectMarshaller::iid) {
    // The marshaller gets the reference and the early return skips AddRef of this, because the
    // pointer handed out is the marshaller's, not this object's.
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

qor::result_t StubCallContext::Enter() {
  scope_->add("Enter");
  return qor::results::ok;
}

qor::result_t StubCallContext::Leave() {
  scope_->add("Leave");
  return qor::results::ok;
}

qor::result_t RemotingObjects::Export(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context,
                                      uint32_t iid, qor::IObject* object, uint64_t* handle) {
  if (object == nullptr || handle == nullptr) return qor::results::invalid_argument;
  {
    std::lock_guard lock(mutex_);
    // An object already exported for this iid gets its old handle back, and no new stub is made.
    const auto known = exported_.find({object, iid});
    if (known != exported_.end()) {
      *handle = known->second;
      return qor::results::ok;
    }
  }
  // The factory receives the caller's context wrapped with a validity tag; the const_cast only
  // fits the wrapper's field type.
  const qor::tagged_creation_context_t tagged{const_cast<qor::ProxyStubCreationContext*>(&context),
                                              qor::tagged_creation_context_t::valid_tag};
  void* made = nullptr;
  if (const qor::result_t created = factory->CreateStub(iid, &tagged, object, &made); qor::failed(created))
    return created;
  auto* const stub = static_cast<qor::IStub*>(made);
  qor::IStubDispatch* dispatch = nullptr;
  const qor::result_t found = stub->QueryInterface(qor::IStubDispatch::iid, reinterpret_cast<void**>(&dispatch));
  // The stub reference is dropped once the dispatch interface is obtained; the dispatch reference
  // from QueryInterface is the one stubs_ keeps.
  stub->Release();
  if (qor::failed(found)) return found;
  std::lock_guard lock(mutex_);
  *handle = ++last_handle_;
  stubs_.emplace(*handle, dispatch);
  exported_.emplace(std::make_pair(object, iid), *handle);
  return qor::results::ok;
}

qor::result_t RemotingObjects::Proxy(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context,
                                     uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out) {
  if (out == nullptr) return qor::results::invalid_argument;
  *out = nullptr;
  const uint64_t handle = HandleOf(handle_low, handle_high);
  if (handle == 0) return qor::results::invalid_argument;
  {
    std::lock_guard lock(mutex_);
    const auto known = proxies_.find(handle);
    if (known != proxies_.end()) {
      // A cached proxy is returned with a fresh reference for the caller.
      known->second->AddRef();
      *out = known->second;
      return qor::results::ok;
    }
  }
  const qor::tagged_creation_context_t tagged{const_cast<qor::ProxyStubCreationContext*>(&context),
                                              qor::tagged_creation_context_t::valid_tag};
  if (const qor::result_t created = factory->CreateProxy(iid, &tagged, handle_low, handle_high, out);
      qor::failed(created))
    return created;
  std::lock_guard lock(mutex_);
  // Later calls with the same handle return this proxy until Forget removes it.
  proxies_.emplace(handle, static_cast<qor::IObject*>(*out));
  return qor::results::ok;
}

void RemotingObjects::Forget(uint32_t handle_low, uint32_t handle_high) {
  std::lock_guard lock(mutex_);
  // Only the table entry is removed; no reference is released here.
  proxies_.erase(HandleOf(handle_low, handle_high));
}

qor::IStubDispatch* RemotingObjects::Stub(uint64_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = stubs_.find(handle);
  if (found == stubs_.end()) return nullptr;
  // The caller receives its own reference and must release it.
  found->second->AddRef();
  return found->second;
}

qor::result_t RemotingObjects::InvokeFlat(uint64_t handle, uint32_t method_word, const uint8_t* request,
                                          uint32_t request_size, qor::blob_t* reply,
                                          qor::IStubCallContext* context) const {
  // The reference taken by Stub keeps the stub alive during the call, even if Close empties the
  // table meanwhile.
  qor::IStubDispatch* const dispatch = Stub(handle);
  if (dispatch == nullptr) return qor::results::not_found;
  qor::IStub* stub = nullptr;
  qor::result_t answer = dispatch->QueryInterface(qor::IStub::iid, reinterpret_cast<void**>(&stub));
  if (qor::succeeded(answer)) {
    answer = stub->InvokeFlat(method_word, request, request_size, reply, context);
    stub->Release();
  }
  dispatch->Release();
  return answer;
}

qor::IStubDispatch* RemotingObjects::PeekStub(uint64_t handle) const {
  std::lock_guard lock(mutex_);
  const auto found = stubs_.find(handle);
  // No reference is added, so the pointer stays valid only while the table holds the stub.
  return found == stubs_.end() ? nullptr : found->second;
}

std::size_t RemotingObjects::stubs() const {
  std::lock_guard lock(mutex_);
  return stubs_.size();
}

std::size_t RemotingObjects::proxies() const {
  std::lock_guard lock(mutex_);
  return proxies_.size();
}

void RemotingObjects::Close() {
  std::map<uint64_t, qor::IStubDispatch*> stubs;
  {
    std::lock_guard lock(mutex_);
    // The stubs are swapped out under the lock but disconnected and released outside it, so the
    // stubs' own code never runs while the mutex is held. Proxies are not touched.
    stubs.swap(stubs_);
    exported_.clear();
  }
  for (const auto& [handle, stub] : stubs) {
    stub->Disconnect();
    stub->Release();
  }
}

}  // namespace qorhost
