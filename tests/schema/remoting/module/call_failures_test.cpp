// Proxies over a scripted channel and stubs fed crafted requests: every failure of a call,
// on both sides, answers its code and traces its text.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "module_host.h"
#include "qorhost/direct_object_marshaller.h"
#include "recording_fakes.h"
#include "rope.h"
#include "stream_reader.h"

namespace remoting_module_test {
namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using qor::remoting::Rope;
using qorhost::Ref;

constexpr qor::result_t request_failed = qor::make_result(0x80020224);
constexpr qor::result_t reply_failed = qor::make_result(0x80020226);
constexpr qor::result_t not_found = qor::make_result(0x8000004C);

// A flat channel that answers each request with the next scripted reply.
class ScriptedChannel final : public qorhost::RefCounted<ScriptedChannel, qor::IChannel> {
 public:
  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  // Records the method word and a copy of the request before checking `failure`, so a failed send
  // is still recorded. The handle words are ignored. On success it appends `next_reply` to
  // whatever `reply` already holds. The reply is not consumed, so every later call gets the same
  // bytes until a test changes them.
  qor::result_t QOR_CALL SendReceive(uint32_t, uint32_t, uint32_t method_word, uint32_t size, const uint8_t* request,
                                     qor::blob_t* reply) override {
    words.push_back(method_word);
    requests.emplace_back(request, request + size);
    if (failure != 0) return failure;
    reply->append(next_reply.begin(), next_reply.end());
    return qor::results::ok;
  }
  // The marshaller, for the proxies made over the channel.
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    // Only the marshaller's id is forwarded to the DirectObjectMarshaller; every other id goes to
    // the ref-counted base. A proxy that queries its channel for IObjectMarshaller therefore
    // reaches the channel's own marshaller.
    if (iid == qor::IObjectMarshaller::iid) return marshaller->QueryInterface(iid, out);
    return RefCounted::QueryInterface(iid, out);
  }

  // Owned by the channel for the channel's lifetime; Proxy() also hands it straight to the
  // creation context.
  Ref<qorhost::DirectObjectMarshaller> marshaller = Ref<qorhost::DirectObjectMarshaller>::make();
  std::vector<uint8_t> next_reply;
  // Zero lets the call go through; any other value is returned as is, and the reply is left
  // untouched.
  qor::result_t failure = 0;
  // `words` and `requests` each grow by one per SendReceive, so `words.empty()` proves that no
  // request was sent.
  std::vector<uint32_t> words;
  std::vector<std::vector<uint8_t>> requests;

 private:
  // A private destructor with RefCounted as friend means the channel is only destroyed when its
  // reference count reaches zero.
  ~ScriptedChannel() override = default;
  friend class qorhost::RefCounted<ScriptedChannel, qor::IChannel>;
};

// Holds at most one facade proxy at a time, made over the fixture's ScriptedChannel, together with
// the ModuleHost that supplies the services.
class ProxyFailures : public ::testing::Test {
 protected:
  void TearDown() override {
    // The proxy is released before the check, so the module's live objects are down to what the
    // host still holds.
    if (proxy) proxy->Release();
    EXPECT_EQ(host.module.can_unload(), 1) << "only the factory is left";
  }

  // The facade's proxy over the scripted channel.
  ISettingsCompatibilityFacade* Proxy(uint32_t flags) {
    // Combines the host's services with this channel and its marshaller. `flags` is passed through
    // unchanged: the tests use 0, and 1, under which the traces speak of null flags.
    qor::ProxyStubCreationContext context{host.locator.get(), host.allocator.get(), host.tracer.get(),
                                          static_cast<qor::IRemotingSerializer*>(host.serializer.get()),
                                          host.service.get(), static_cast<qor::IChannel*>(channel.get()),
                                          static_cast<qor::IObjectMarshaller*>(channel->marshaller.get()),
                                          host.provider, flags};
    // The context is tagged with valid_tag so the factory accepts it.
    const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
    void* out = nullptr;
    // Handle 5 low and 0 high; the traced texts report the handle as Lc-If-5. `proxy` is
    // overwritten without being released, so callers that make a second proxy release the first
    // one beforehand.
    EXPECT_EQ(host.factory->CreateProxy(ISettingsCompatibilityFacade::iid, &tagged, 5, 0, &out), 0);
    proxy = static_cast<ISettingsCompatibilityFacade*>(out);
    return proxy;
  }

  // Returns the texts the recording tracer has kept at `level`; the failure traces checked here
  // sit at level 800.
  std::vector<std::string> Traced(int32_t level) const { return host.tracer->texts(level); }

  ModuleHost host;
  Ref<ScriptedChannel> channel = Ref<ScriptedChannel>::make();
  ISettingsCompatibilityFacade* proxy = nullptr;
};

TEST_F(ProxyFailures, RepliesThatCannotBeRead) {
  struct Case {
    uint32_t flags;
    std::vector<uint8_t> reply;
    qor::result_t expected;
    const char* trace;
  };
  // Each case gives a proxy flags value, the scripted reply, the result DeleteTask must return,
  // and the single expected trace line, or nullptr where the trace is not checked. For example,
  // the empty reply is traced as an illegal size of 0. The five-byte reply is traced because
  // deserialization consumed only 4 of its 5 bytes.
  const Case cases[] = {
      {0, {0x4C, 0, 0, 0x80}, not_found, nullptr},
      {0, {}, reply_failed,
       "QOR remoting, SyncMethodProxy5: Illegal reply size = 0. methodId = 13, interface = 0x77ed233d, staticAttr = 0, "
       "handle = Lc-If-5"},
      {0, {0, 0, 0, 0, 1}, reply_failed,
       "QOR remoting, SyncMethodProxy5: Deserialization of output arguments consumed 4 bytes, while reply size is 5 "
       "bytes. methodId = 13, interface = 0x77ed233d, staticAttr = 0, handle = Lc-If-5"},
      {1, {0, 0, 0, 0, 0, 0, 0, 0x80}, request_failed,
       "QOR remoting, SyncMethodProxy5: Cannot append a collection of null flags to the serialized arguments. errCode "
       "= 0x8000005b (Invalid version). methodId = 13, interface = 0x77ed233d, staticAttr = 0, handle = Lc-If-5"},
      {1, {0, 0, 0}, request_failed, nullptr},
  };
  // Each case clears the tracer, releases the previous proxy and makes a fresh one with its own
  // flags, so no case sees another case's trace lines or proxy state.
  for (const Case& c : cases) {
    host.tracer->clear();
    if (proxy) proxy->Release();
    Proxy(c.flags);
    channel->next_reply = c.reply;
    // The reply size is streamed on failure so the failing case can be identified.
    EXPECT_EQ(proxy->DeleteTask(qor::string8_t("t")), c.expected) << c.reply.size();
    if (c.trace) {
      // Exactly one line must be traced at level 800, and it must be the case's text.
      EXPECT_EQ(Traced(800), std::vector<std::string>{c.trace});
    }
  }
}

// The first failure code comes back from DeleteTask unchanged. The second is turned into
// request_failed, and its traced line carries the original code.
TEST_F(ProxyFailures, TransportFailuresOfTheRemotingFacilityPassUnchanged) {
  Proxy(0);
  channel->failure = qor::make_result(0x80020001);
  EXPECT_EQ(proxy->DeleteTask(qor::string8_t("t")), qor::make_result(0x80020001));
  channel->failure = qor::make_result(0x80000046);
  EXPECT_EQ(proxy->DeleteTask(qor::string8_t("t")), request_failed);
  const std::vector<std::string> traced = Traced(800);
  // Both failed sends are traced, which gives two lines; only the second line's text is checked.
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[1],
            "QOR remoting, SyncMethodProxy5: SendReceive failed, errCode = 0x80000046 (Invalid argument). methodId = "
            "13, interface = 0x77ed233d, staticAttr = 0, handle = Lc-If-5");
}

// With flags 1 the request ends in a four-byte null-flags word. It is all zero here because the
// only argument, "ab", is not null.
TEST_F(ProxyFailures, RequestCarriesTheMethodWordAndTheNullFlagsWord) {
  Proxy(1);
  channel->next_reply = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(proxy->DeleteTask(qor::string8_t("ab")), 0);
  ASSERT_EQ(channel->words.size(), 1u);
  // DeleteTask travels as method word 13, the same methodId the traces report.
  EXPECT_EQ(channel->words[0], 13u) << "staticAttr 0: no priority flag";
  EXPECT_EQ(channel->requests[0], (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
}

TEST_F(ProxyFailures, QueryInterfaceOfALocallyRefusedIdSendsNothing) {
  Proxy(0);
  // Every one of these ids is refused without a round trip: the call answers the same code, clears
  // `out` and sends nothing. `out` is preset to a non-null value so that the clearing is
  // observable.
  for (const uint32_t iid : {0x9CCA5603u, 0x6EF3329Bu, 0x7B28A942u, 0x2F49A170u, 0x1EBC8213u, 0x3D9008F7u}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(proxy->QueryInterface(iid, &out), qor::make_result(0x80000042));
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_TRUE(channel->words.empty());
}

// Ids not refused locally are asked of the remote side with method word 1000, and the remote side
// answers in a 12-byte reply.
TEST_F(ProxyFailures, RemoteQueryInterface) {
  Proxy(0);
  void* out = nullptr;
  channel->next_reply = {0x4C, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
  // Id 0 is also sent remotely, and a remote not_found comes back unchanged and untraced.
  EXPECT_EQ(proxy->QueryInterface(0, &out), not_found) << "the identity too goes to the other side";
  EXPECT_TRUE(Traced(800).empty()) << "a remote not-found is not traced";
  EXPECT_EQ(channel->words.back(), 1000u);
  // The request is the queried id and nothing else: four bytes, all zero here for id 0.
  EXPECT_EQ(channel->requests.back(), (std::vector<uint8_t>{0, 0, 0, 0}));

  channel->next_reply = {0x01, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
  // A remote failure other than not-found becomes no_interface, and the remote code is traced.
  EXPECT_EQ(proxy->QueryInterface(ISettingsCompatibilityFacade::iid, &out), qor::results::no_interface);
  EXPECT_EQ(Traced(800), std::vector<std::string>{
                             "QOR remoting, InternalQueryInterface: QueryInterface failed on remote side, errCode = "
                             "0x80000001 (Interface not supported), handle = Lc-If-5, queried interface = 0x77ed233d"});

  // The tracer is cleared so that only the third call's line is compared.
  host.tracer->clear();
  // An 8-byte reply is shorter than the 12 bytes expected, so the call fails with reply_failed
  // rather than reading past the end.
  channel->next_reply = {0, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(proxy->QueryInterface(ISettingsCompatibilityFacade::iid, &out), reply_failed);
  EXPECT_EQ(Traced(800), std::vector<std::string>{"QOR remoting, InternalQueryInterface: QueryInterface reply is too "
                                                  "short: 8 of 12 expected bytes., handle = Lc-If-5, queried interface "
                                                  "= 0x77ed233d"});
}

// Drives stubs directly: requests are built as ropes and dispatched without any channel, and the
// results and traces are checked on the target's side.
class StubFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake target allocates through the host's allocator and provider, the same ones the
    // stub's context uses.
    target->provider = host.provider;
    target->allocator = host.allocator.get();
  }
  void TearDown() override {
    if (stub) stub->Release();
  }

  // Creates a stub for `iid` over `object` with no channel and no marshaller in the context. The
  // IStub reference is dropped once IStubDispatch has been obtained, so the fixture holds exactly
  // one reference, and it replaces any earlier stub.
  qor::IStubDispatch* Stub(uint32_t iid, qor::IObject* object, uint32_t flags) {
    qor::ProxyStubCreationContext context{host.locator.get(), host.allocator.get(), host.tracer.get(),
                                          static_cast<qor::IRemotingSerializer*>(host.serializer.get()),
                                          host.service.get(), nullptr, nullptr, host.provider, flags};
    const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
    void* out = nullptr;
    EXPECT_EQ(host.factory->CreateStub(iid, &tagged, object, &out), 0);
    void* dispatch = nullptr;
    EXPECT_EQ(static_cast<qor::IStub*>(out)->QueryInterface(qor::IStubDispatch::iid, &dispatch), 0);
    static_cast<qor::IStub*>(out)->Release();
    if (stub) stub->Release();
    stub = static_cast<qor::IStubDispatch*>(dispatch);
    return stub;
  }

  // Dispatches a request of one stream-1 node; the reply's stream 1 in `reply`.
  qor::result_t Dispatch(uint32_t method_word, std::vector<uint8_t> request, std::vector<uint8_t>* reply = nullptr) {
    Rope in;
    qor::blob_t data;
    data.append(request.begin(), request.end());
    EXPECT_EQ(in.AddNodeWithData(std::move(data), qor::remoting::stream_ids::RequestData), 0);
    Rope out;
    // The same MarshallerCallContext is shared by every dispatch in a test.
    const qor::result_t answer = stub->Dispatch(method_word, &in, &out, context.get());
    if (reply) {
      qor::blob_t bytes;
      EXPECT_EQ(qor::remoting::ReadStreamToVector(out, qor::remoting::stream_ids::RequestData, &bytes), 0);
      reply->assign(bytes.begin(), bytes.end());
    }
    return answer;
  }

  ModuleHost host;
  Ref<FakeFacade> target = Ref<FakeFacade>::make();
  Ref<MarshallerCallContext> context = Ref<MarshallerCallContext>::make();
  qor::IStubDispatch* stub = nullptr;
};

TEST_F(StubFailures, MethodIdsBeyondTheInterfaceAreNotFound) {
  Ref<FakeCompatibleSettings> adapter = Ref<FakeCompatibleSettings>::make();
  Ref<FakeSubscription> subscription = Ref<FakeSubscription>::make();
  // Each case pairs an interface with a fake target and a method id that the test takes to be past
  // that interface's methods; an empty request is enough for every case.
  const struct {
    uint32_t iid;
    qor::IObject* object;
    uint32_t method;
  } cases[] = {{ISettingsCompatibilityFacade::iid, target.get(), 17},
               {compatibility_layer::ICompatibleSettingsEventsSubscription::iid, subscription.get(), 2},
               {compatibility_layer::ICompatibleSettings::iid, adapter.get(), 6}};
  for (const auto& c : cases) {
    Stub(c.iid, c.object, 0);
    // std::hex makes a failing case report its iid in hex.
    EXPECT_EQ(Dispatch(c.method, {}), qor::make_result(0x80000057)) << std::hex << c.iid;
  }
}

TEST_F(StubFailures, SpecialMethodRequestTooShortKeepsThePresetReply) {
  Stub(ISettingsCompatibilityFacade::iid, target.get(), 0);
  std::vector<uint8_t> reply;
  // A three-byte request is too short, yet the reply stream still holds 12 bytes. The same 12
  // bytes come back after the next failure, so the stub writes this preset reply regardless of how
  // reading the request ends.
  EXPECT_EQ(Dispatch(1000, {0x3D, 0x23, 0xED}, &reply), request_failed);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x24, 0x02, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Four bytes that name no interface of the target give no_interface and leave the preset reply
  // in place.
  EXPECT_EQ(Dispatch(1000, {0x01, 0, 0, 0x99}, &reply), qor::results::no_interface);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0x24, 0x02, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Dispatch(1000, {0x3D, 0x23, 0xED, 0x77}, &reply), 0);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})) << "the marshaller's first handle";
}

TEST_F(StubFailures, PriorityFlagWithoutItsWordFailsBeforeAnyArgumentIsRead) {
  Stub(ISettingsCompatibilityFacade::iid, target.get(), 0);
  // The 0x8000 bit of the method word asks for a priority word. With only three request bytes that
  // word cannot be read, so the call fails and the target is never called.
  EXPECT_EQ(Dispatch(0x8000 | 13, {1, 0, 0}), qor::make_result(0x8000005C));
  EXPECT_TRUE(target->calls.empty());
}

TEST_F(StubFailures, PriorityWordChangesNothingForAMethodWithoutAttributes) {
  Stub(ISettingsCompatibilityFacade::iid, target.get(), 0);
  // The thread starts at a known priority, so a change made by the stub would show in the later
  // check.
  ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
  std::vector<uint8_t> reply;
  // With the priority word present the call runs normally: the target gets 'x' and the thread
  // priority is unchanged.
  EXPECT_EQ(Dispatch(0x8000 | 13, {1, 0, 0, 0, 'x', 0x3F, 0x3E, 0x3F, 0}, &reply), 0);
  EXPECT_EQ(target->calls, std::vector<std::string>{"DeleteTask 'x'"});
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  EXPECT_EQ(reply, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(StubFailures, ThrowingTargetFailsTheCallOrPropagatesWhenAsked) {
  // The fake target throws on the call, so the stub's two ways of handling an exception can be
  // compared.
  target->throws = true;
  Stub(ISettingsCompatibilityFacade::iid, target.get(), 0);
  // Without rethrow_exceptions the exception is caught, the call answers request_failed, and the
  // catch is traced at level 800.
  EXPECT_EQ(Dispatch(13, {1, 0, 0, 0, 'x'}), request_failed);
  EXPECT_EQ(host.tracer->texts(800),
            std::vector<std::string>{"QOR remoting, InvokeAbstractedMethod6: Invoked method has thrown an exception. "
                                     "methodId = 13, interface = 0x77ed233d, staticAttr = 0"});
  // Stub() releases the previous stub, and the new one gets rethrow_exceptions, which lets the
  // exception escape Dispatch.
  Stub(ISettingsCompatibilityFacade::iid, target.get(), qor::ProxyStubCreationContext::rethrow_exceptions);
  EXPECT_THROW(Dispatch(13, {1, 0, 0, 0, 'x'}), std::runtime_error);
}

TEST_F(StubFailures, LeftoverRequestBytesAndBadNullFlags) {
  Stub(ISettingsCompatibilityFacade::iid, target.get(), qor::ProxyStubCreationContext::null_flags);
  // With null_flags on, bytes left over after the arguments and the trailer make the call fail
  // with reply_failed.
  EXPECT_EQ(Dispatch(13, {1, 0, 0, 0, 'x', 9, 0, 0, 0, 0}), reply_failed);
  EXPECT_TRUE(host.tracer->texts(300).empty()) << "leftover bytes are traced in detail only";

  // A null-flags trailer that cannot be read fails the request and is traced as a failure.
  host.tracer->clear();
  EXPECT_EQ(Dispatch(13, {1, 0, 0, 0, 'x', 0, 0, 0, 0x80}), request_failed);
  EXPECT_EQ(host.tracer->texts(300),
            std::vector<std::string>{"QOR remoting, InvokeAbstractedMethod6: Failed to read the array of null argument "
                                     "flags, errCode = 0x8000005b (Invalid version). methodId = 13, interface = "
                                     "0x77ed233d, staticAttr = 0"});
  EXPECT_TRUE(host.tracer->texts(800).empty());

  // A trailer of only two bytes also fails the request. `calls` is never cleared in this test, so
  // none of the three requests reached the target.
  EXPECT_EQ(Dispatch(13, {1, 0, 0, 0, 'x', 0, 0}), request_failed);
  EXPECT_TRUE(target->calls.empty());
}

}  // namespace
}  // namespace remoting_module_test
