#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qor/interfaces/object_marshaller.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_connection.h"
#include "qor/interfaces/remoting_stub.h"

namespace qorhost {

// What the call contexts of a connection record: "Enter" and "Leave" of the call scope.
class CallScopeLog {
 public:
  void add(const char* event);
  std::vector<std::string> events() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// The context of one call of a stub: the marshaller of the stub's end and, when `scope` is
// given, a call scope that records Enter and Leave there. Starts with one reference.
class StubCallContext final : public qor::IStubCallContext, public qor::ICallScope {
 public:
  StubCallContext(qor::IObjectMarshaller* marshaller, CallScopeLog* scope) : marshaller_(marshaller), scope_(scope) {}

  uint32_t QOR_CALL AddRef() override { return ++refs_; }
  uint32_t QOR_CALL Release() override;
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;
  qor::result_t QOR_CALL Enter() override;
  qor::result_t QOR_CALL Leave() override;

 private:
  ~StubCallContext() = default;

  std::atomic<uint32_t> refs_{1};
  qor::IObjectMarshaller* marshaller_;
  CallScopeLog* scope_;
};

// The objects one end of a connection holds: a stub of each of its own objects that went to
// the other end, under a handle (the same handle for the same object and iid), and a proxy of
// each handle of the other end (the same proxy for the same handle while it lives). Both come
// from a proxy/stub factory, made with the creation context the end hands in.
class RemotingObjects {
 public:
  RemotingObjects() = default;
  RemotingObjects(const RemotingObjects&) = delete;
  RemotingObjects& operator=(const RemotingObjects&) = delete;
  ~RemotingObjects() { Close(); }

  qor::result_t Export(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context, uint32_t iid,
                       qor::IObject* object, uint64_t* handle);
  // The proxy of the other end's handle, referenced for the caller.
  qor::result_t Proxy(qor::IProxyStubFactory* factory, const qor::ProxyStubCreationContext& context,
                      uint32_t handle_low, uint32_t handle_high, uint32_t iid, void** out);
  // The proxy of the handle went: the next Proxy makes a new one.
  void Forget(uint32_t handle_low, uint32_t handle_high);

  // The stub of a handle, referenced, or null.
  qor::IStubDispatch* Stub(uint64_t handle) const;
  // The stub of the handle answers a flat request; 0x8000004C when there is none.
  qor::result_t InvokeFlat(uint64_t handle, uint32_t method_word, const uint8_t* request, uint32_t request_size,
                           qor::blob_t* reply, qor::IStubCallContext* context) const;
  // The stub of a handle, not referenced; null when there is none.
  qor::IStubDispatch* PeekStub(uint64_t handle) const;
  std::size_t stubs() const;
  std::size_t proxies() const;

  // Disconnects and releases every stub: their targets let go of what they hold.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::map<uint64_t, qor::IStubDispatch*> stubs_;
  std::map<std::pair<qor::IObject*, uint32_t>, uint64_t> exported_;
  std::map<uint64_t, qor::IObject*> proxies_;
  uint64_t last_handle_ = 0;
};

inline uint64_t HandleOf(uint32_t low, uint32_t high) { return uint64_t{high} << 32 | low; }

}  // namespace qorhost
