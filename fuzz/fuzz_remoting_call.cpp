// What the remoting reads from its peer around the arguments of a call, for each of the seven
// remotable interfaces: the reply to a call of a proxy, and the request a stub receives with
// its method word, the remote QueryInterface (method 1000) and unknown method numbers among
// them.
//
// Input: byte 0 holds the side (bit 7 set: the stub), the connection's null flags (bit 6) and
// the interface (bits 0-2, counted modulo seven). For a proxy, byte 1 picks the method (modulo
// the interface's method count plus one; the last stands for a remote QueryInterface of the
// interface) and the rest is the reply the channel answers. For a stub, bytes 1 and 2 are the
// method word (little-endian) and the rest is stream 1 of the request, whose last word is also
// run as the priority of a method that asks for every priority field. Any bytes either read
// or fail with a result; the thread is left at the priorities it had, and nothing stays
// allocated.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "proxies_and_stubs.h"
#include "proxy_stub_factories.h"
#include "qor/system/thread_priority.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/remoting_objects.h"
#include "recording_fakes.h"
#include "remoting_host.h"
#include "rope.h"

namespace {

using namespace remoting_module_test;

constexpr uint32_t handle = 5;

// A flat channel that answers every request with the input's reply.
class ReplyChannel final : public qorhost::RefCounted<ReplyChannel, qor::IChannel> {
 public:
  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL SendReceive(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*,
                                     qor::blob_t* out) override {
    out->append(reply.begin(), reply.end());
    return qor::results::ok;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid == qor::IObjectMarshaller::iid) return marshaller->QueryInterface(iid, out);
    return RefCounted::QueryInterface(iid, out);
  }

  qorhost::Ref<qorhost::DirectObjectMarshaller> marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>::make();
  std::vector<uint8_t> reply;

 private:
  ~ReplyChannel() override = default;
  friend class qorhost::RefCounted<ReplyChannel, qor::IChannel>;
};

// Calls a proxy's method with the values a stub would hold before it reads a request: empty
// texts, structures and vectors, zero numbers, no interface.
template <typename I, auto Method, typename... Kinds>
void CallWithDefaults(I* proxy) {
  using Parameters = typename qor::remoting::MethodParameters<decltype(Method)>::type;
  std::tuple<Kinds...> arguments;
  [&]<size_t... Is>(std::index_sequence<Is...>) {
    // What the call answers is the reply's to say; reading it must neither crash nor leak.
    (proxy->*Method)(qor::remoting::Pass<std::tuple_element_t<Is, Parameters>>(std::get<Is>(arguments))...);
  }(std::index_sequence_for<Kinds...>());
}

#define FUZZ_COUNT_METHOD(id, name, parameters, names, argument_kinds, scope) +1
#define FUZZ_CALL_METHOD(id, name, parameters, names, argument_kinds, scope)                    \
  case id: {                                                                                    \
    using namespace ::qor::remoting::kinds;                                                     \
    CallWithDefaults<Interface, &Interface::name, SETMORPH_UNPACK argument_kinds>(typed);       \
    return;                                                                                     \
  }
// The interface's method count, and a call of its method `method` through a proxy; the count
// itself stands for a remote QueryInterface.
#define FUZZ_INTERFACE(I, METHODS)                                                              \
  {I::iid, 0 METHODS(FUZZ_COUNT_METHOD), [](qor::IObject* proxy, uint32_t method) {             \
     using Interface = I;                                                                       \
     auto* const typed = static_cast<Interface*>(static_cast<void*>(proxy));                    \
     switch (method) {                                                                          \
       METHODS(FUZZ_CALL_METHOD)                                                                \
       default: {                                                                               \
         void* other = nullptr;                                                                 \
         if (qor::succeeded(typed->QueryInterface(Interface::iid, &other)) && other != nullptr) \
           static_cast<qor::IObject*>(other)->Release();                                        \
       }                                                                                        \
     }                                                                                          \
   }}

struct Interface {
  uint32_t iid;
  uint32_t methods;
  void (*call)(qor::IObject* proxy, uint32_t method);
};

// In the order of the recording targets below.
const Interface interfaces[] = {
    FUZZ_INTERFACE(compatibility_layer::ICompatibleSettings, SETMORPH_ICOMPATIBLESETTINGS_METHODS),
    FUZZ_INTERFACE(compatibility_layer::ICompatibleSettingsEvents, SETMORPH_ICOMPATIBLESETTINGSEVENTS_METHODS),
    FUZZ_INTERFACE(compatibility_layer::ICompatibleSettingsEventsSubscription,
                   SETMORPH_ICOMPATIBLESETTINGSEVENTSSUBSCRIPTION_METHODS),
    FUZZ_INTERFACE(dremo_settings_compatibility::ISettingsCompatibilityFacade,
                   SETMORPH_ISETTINGSCOMPATIBILITYFACADE_METHODS),
    FUZZ_INTERFACE(compatibility_layer::orvo::IEacRulesConverter, SETMORPH_IEACRULESCONVERTER_METHODS),
    FUZZ_INTERFACE(compatibility_layer::orvo::ISettingsExporter, SETMORPH_ISETTINGSEXPORTER_METHODS),
    FUZZ_INTERFACE(compatibility_layer::orvo::ISettingsImporter, SETMORPH_ISETTINGSIMPORTER_METHODS),
};
constexpr size_t interface_count = std::size(interfaces);

#undef FUZZ_INTERFACE
#undef FUZZ_CALL_METHOD
#undef FUZZ_COUNT_METHOD

struct CallHost : remoting_test::Host {
  CallHost() {
    for (size_t i = 0; i < interface_count; ++i) {
      recorders[i]->provider = provider.get();
      recorders[i]->allocator = allocator.get();
    }
    if (qor::failed(qor::remoting::ProxyStubFactory::Create(locator.get(), &factory))) std::abort();
    // A sink the peer can name by its handle when it subscribes.
    uint64_t sink_handle = 0;
    if (qor::failed(channel->marshaller->MarshalObject(compatibility_layer::ICompatibleSettingsEvents::iid,
                                                       events.get(), &sink_handle)))
      std::abort();
    idle_blocks = allocator->live_blocks();
  }
  ~CallHost() { factory->Release(); }
  CallHost(const CallHost&) = delete;
  CallHost& operator=(const CallHost&) = delete;

  qor::ProxyStubCreationContext Context(uint32_t flags, qor::IObject* withChannel) {
    return {locator.get(),
            allocator.get(),
            tracer.get(),
            static_cast<qor::IRemotingSerializer*>(serializer.get()),
            service.get(),
            withChannel,
            withChannel != nullptr ? static_cast<qor::IObjectMarshaller*>(channel->marshaller.get()) : nullptr,
            provider.get(),
            flags};
  }

  void Clear() {
    for (Recorder* recorder : recorders) recorder->calls.clear();
    scopes.clear();
    tracer->clear();
  }

  qorhost::Ref<qorhost::RemotingService> service = qorhost::Ref<qorhost::RemotingService>::make();
  qorhost::Ref<ReplyChannel> channel = qorhost::Ref<ReplyChannel>::make();
  qorhost::Ref<FakeCompatibleSettings> settings = qorhost::Ref<FakeCompatibleSettings>::make();
  qorhost::Ref<FakeEvents> events = qorhost::Ref<FakeEvents>::make();
  qorhost::Ref<FakeSubscription> subscription = qorhost::Ref<FakeSubscription>::make();
  qorhost::Ref<FakeFacade> facade = qorhost::Ref<FakeFacade>::make();
  qorhost::Ref<FakeRulesConverter> converter = qorhost::Ref<FakeRulesConverter>::make();
  qorhost::Ref<FakeExporter> exporter = qorhost::Ref<FakeExporter>::make();
  qorhost::Ref<FakeImporter> importer = qorhost::Ref<FakeImporter>::make();
  qor::IObject* const targets[interface_count] = {settings.get(),  events.get(),   subscription.get(), facade.get(),
                                                  converter.get(), exporter.get(), importer.get()};
  Recorder* const recorders[interface_count] = {settings.get(),  events.get(),   subscription.get(), facade.get(),
                                                converter.get(), exporter.get(), importer.get()};
  qorhost::CallScopeLog scopes;
  qor::remoting::ProxyStubFactory* factory = nullptr;
  // What the factory and the registered sink hold between calls.
  int64_t idle_blocks = 0;
};

void ReceiveReply(CallHost& host, uint32_t flags, size_t index, uint32_t method, const uint8_t* data, size_t size) {
  host.channel->reply.assign(data, data + size);
  qor::ProxyStubCreationContext context = host.Context(flags, static_cast<qor::IChannel*>(host.channel.get()));
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  void* proxy = nullptr;
  if (qor::failed(host.factory->CreateProxy(interfaces[index].iid, &tagged, handle, 0, &proxy))) std::abort();
  interfaces[index].call(static_cast<qor::IObject*>(proxy), method % (interfaces[index].methods + 1));
  static_cast<qor::IObject*>(proxy)->Release();
}

void ReceiveRequest(CallHost& host, uint32_t flags, size_t index, uint32_t method_word, const uint8_t* data,
                    size_t size) {
  qor::ProxyStubCreationContext context = host.Context(flags, nullptr);
  const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
  void* stub = nullptr;
  if (qor::failed(host.factory->CreateStub(interfaces[index].iid, &tagged, host.targets[index], &stub)))
    std::abort();
  qor::IStubDispatch* dispatch = nullptr;
  if (qor::failed(
          static_cast<qor::IStub*>(stub)->QueryInterface(qor::IStubDispatch::iid, reinterpret_cast<void**>(&dispatch))))
    std::abort();
  static_cast<qor::IStub*>(stub)->Release();

  qor::remoting::Rope request;
  qor::blob_t bytes;
  bytes.append(data, data + size);
  if (size != 0 && qor::failed(request.AddNodeWithData(std::move(bytes), qor::remoting::stream_ids::RequestData)))
    std::abort();
  qor::remoting::Rope reply;
  auto* call =
      new qorhost::StubCallContext(static_cast<qor::IObjectMarshaller*>(host.channel->marshaller.get()), &host.scopes);
  const int priority = GetThreadPriority(GetCurrentThread());
  dispatch->Dispatch(method_word, &request, &reply, call);
  if (GetThreadPriority(GetCurrentThread()) != priority) std::abort();
  call->Release();
  // The connection goes: a subscription stub lets go of the sinks it subscribed.
  dispatch->Disconnect();
  dispatch->Release();
}

// The stubs' methods ask for no priority field; a method that asks for all of them runs at
// what the request's last word asks, each field lowered only to its one lowered code, and
// leaves the thread as it found it.
void RunAtReceivedPriority(const uint8_t* data, size_t size) {
  using qor::remoting::CallPriority;
  if (size < 4) return;
  const uint8_t* const word = data + size - 4;
  const CallPriority received = CallPriority::FromWord(uint32_t{word[0]} | uint32_t{word[1]} << 8 |
                                                       uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24);
  const int thread = GetThreadPriority(GetCurrentThread());
  const uint32_t io = qor::system::GetThreadIoPriority();
  const uint32_t memory = qor::system::GetThreadPagePriority();
  {
    const qor::remoting::PriorityScope scope(CallPriority::all_bits, &received);
    const bool lowered = (scope.applied() & CallPriority::thread_bit) != 0;
    if (lowered && received.thread != CallPriority::lowered_thread) std::abort();
    if (lowered && GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_BELOW_NORMAL) std::abort();
  }
  if (GetThreadPriority(GetCurrentThread()) != thread || qor::system::GetThreadIoPriority() != io ||
      qor::system::GetThreadPagePriority() != memory)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CallHost host;
  if (size < 2 || size > 0x10000) return 0;
  const uint32_t flags = (data[0] & 0x40) != 0 ? qor::ProxyStubCreationContext::null_flags : 0;
  const size_t index = (data[0] & 7) % interface_count;
  if ((data[0] & 0x80) != 0) {
    if (size < 3) return 0;
    const uint32_t method_word = uint32_t{data[1]} | uint32_t{data[2]} << 8;
    ReceiveRequest(host, flags, index, method_word, data + 3, size - 3);
    RunAtReceivedPriority(data + 3, size - 3);
  } else {
    ReceiveReply(host, flags, index, data[1], data + 2, size - 2);
  }
  if (host.allocator->live_blocks() != host.idle_blocks) std::abort();
  host.Clear();
  return 0;
}
