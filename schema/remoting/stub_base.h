#pragma once

#include <atomic>
#include <cstdint>

#include "call_frame.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_stub.h"
#include "qor/objptr.h"
#include "trace_texts.h"
#include "wire_format.h"

namespace qor::remoting {

// A call of the target's method, made by the stub when the frame is ready.
struct Invocation {
  result_t (*call)(void* context);
  void* context;

  result_t operator()() const { return call(context); }
};

// What every stub holds and does: it selects the method of a request, rebuilds its
// arguments, runs the call at the caller's priority and builds the reply
// (InvokeAbstractedMethod6), and answers the remote QueryInterface (InvokeSpecialMethod4).
// Made in memory of the connection's allocator, which takes it back at the last Release.
class StubBase : public IStub, public IStubDispatch {
 public:
  StubBase(const ProxyStubCreationContext& context, IObject* target) noexcept;
  virtual ~StubBase();
  StubBase(const StubBase&) = delete;
  StubBase& operator=(const StubBase&) = delete;

  uint32_t QOR_CALL AddRef() override { return ++references_; }
  uint32_t QOR_CALL Release() override;
  result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override;

  result_t QOR_CALL InvokeFlat(uint32_t method_id, const uint8_t* request, uint32_t request_size, blob_t* reply,
                               IStubCallContext* context) override;
  result_t QOR_CALL Dispatch(uint32_t method_word, Rope* request, Rope* reply, IStubCallContext* context) override;
  result_t QOR_CALL Disconnect() override { return results::ok; }
  result_t QOR_CALL Cleanup() override { return results::ok; }

  // Calls the target: the subscription stub keeps its sinks around the call.
  virtual result_t CallTarget(uint16_t methodId, CallFrame& frame, const Invocation& call);

 protected:
  // The invoker of `methodId`, or 0x80000057 when the interface has no such method.
  virtual result_t InvokeMethod(uint16_t methodId, uint32_t method_word, Rope& request, Rope& reply,
                                IStubCallContext* context) = 0;
  virtual uint32_t interface_id() const noexcept = 0;

  // A method's call: lets an exception of the target go on only with rethrowExceptions.
  result_t InvokeAbstractedMethod6(const MethodDescriptor& method, CallFrame& frame, uint32_t method_word,
                                   Rope& request, Rope& reply, IStubCallContext* context);
  result_t InvokeSpecialMethod4(const MethodDescriptor& method, Rope& request, Rope& reply,
                                IStubCallContext* context) noexcept;
  // The caller's call scope, when the context offers one.
  static objptr_t<ICallScope> ScopeOf(IStubCallContext* context) noexcept;

  IObject* target() const noexcept { return target_.get(); }

 private:
  void TraceCall(const char* text, result_t error, const MethodDescriptor& method,
                 int32_t level = texts::detail_level) const noexcept;
  void TraceCall(const char* text, const MethodDescriptor& method) const noexcept;

  objptr_t<IServiceLocator> locator_;
  objptr_t<IAllocator> allocator_;
  objptr_t<ITracer> tracer_;
  objptr_t<IRemotingSerializer> serializer_;
  objptr_t<IRemotingService> service_;
  objptr_t<IMetaInfoProvider> provider_;
  uint32_t flags_;
  std::atomic<uint32_t> references_{1};
  objptr_t<IObject> target_;
};

}  // namespace qor::remoting
