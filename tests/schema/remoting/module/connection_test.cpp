// The subscription stub's sinks, the secondary stream over flat and rope channels, null flags
// of replies, and call contexts without a call scope, over the host's loopback connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_host.h"
#include "recording_fakes.h"

namespace remoting_module_test {
namespace {

using compatibility_layer::ICompatibleSettingsEventsSubscription;
using compatibility_layer::orvo::IEacRulesConverter;
using qorhost::LoopbackConnection;
using qorhost::Ref;
using Calls = std::vector<std::string>;

// The result the flat path gives when a reply cannot be sent with its secondary data.
constexpr qor::result_t reply_failed = qor::make_result(0x80020226);

// The last four bytes of a flat request or reply, where the null-flags word travels.
uint32_t TrailingWord(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return 0xFFFFFFFF;
  const uint8_t* const word = bytes.data() + bytes.size() - 4;
  return uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
}

// `end` points one past the last byte. Each of the four bytes before it is ORed with one byte of
// `bits`, lowest byte first. Bits are only ever set, never cleared, and the caller must ensure
// there are at least four bytes.
void SetTrailingBits(uint8_t* end, uint32_t bits) {
  for (int i = 0; i < 4; ++i) end[i - 4] |= static_cast<uint8_t>(bits >> (8 * i));
}

// A flat channel into one side of a loopback connection that keeps every request as the
// proxy sent it and every reply and answer as the stub gave them, and can set bits in the
// trailing null-flags word of either on the way.
class TappedChannel final : public qorhost::RefCounted<TappedChannel, qor::IChannel> {
 public:
  // Keeps a reference to the side, so the connection must outlive the channel.
  explicit TappedChannel(qorhost::LoopbackSide& side) : side_(side) {}

  qor::result_t QOR_CALL Reserved3() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL Reserved4() override { return qor::results::not_implemented; }
  qor::result_t QOR_CALL SendReceive(uint32_t handle_low, uint32_t handle_high, uint32_t method_word, uint32_t size,
                                     const uint8_t* request, qor::blob_t* reply) override {
    // The untouched request is recorded first and only a copy is altered. `requests` therefore
    // shows what the proxy built, while the stub receives the altered bytes. The size is unchanged
    // because only bits are set.
    requests.emplace_back(request, request + size);
    std::vector<uint8_t> sent = requests.back();
    if (request_bits != 0 && sent.size() >= 4) SetTrailingBits(sent.data() + sent.size(), request_bits);
    const qor::result_t answer = side_.SendReceive(handle_low, handle_high, method_word, size, sent.data(), reply);
    answers.push_back(answer);
    // The reply is recorded before its bits are set, so `replies` holds the stub's own bytes while
    // the proxy reads the altered ones.
    replies.emplace_back(reply->begin(), reply->end());
    if (reply_bits != 0 && reply->size() >= 4) SetTrailingBits(reply->data() + reply->size(), reply_bits);
    return answer;
  }

  // These masks are ORed into the trailing word of each request and reply; 0 leaves the bytes
  // untouched.
  uint32_t request_bits = 0;
  uint32_t reply_bits = 0;
  std::vector<std::vector<uint8_t>> requests;
  std::vector<std::vector<uint8_t>> replies;
  std::vector<qor::result_t> answers;

 private:
  ~TappedChannel() override = default;
  friend class qorhost::RefCounted<TappedChannel, qor::IChannel>;

  qorhost::LoopbackSide& side_;
};

class Connection : public ::testing::Test {
 protected:
  // Every test must free all it allocates through the host's allocator: the live block count has
  // to return to its starting value.
  void SetUp() override { baseline = host.allocator->live_blocks(); }
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), baseline); }

  template <typename FakeType>
  Ref<FakeType> Target() {
    // Fakes share the host's provider and allocator, so their allocations are counted against the
    // baseline too.
    Ref<FakeType> fake = Ref<FakeType>::make();
    fake->provider = host.provider;
    fake->allocator = host.allocator.get();
    return fake;
  }

  // A proxy on the connection's left side of `object`, exported by its right side, whose
  // requests go through `channel`.
  template <typename I>
  I* TappedProxy(LoopbackConnection& connection, TappedChannel* channel, I* object) {
    // The right side exports `object` as a 64-bit handle, and the proxy is built from that handle
    // split into low and high words. The context uses the connection's flags so that proxy and
    // stub agree, but the channel is the tap, and the left side acts as marshaller.
    uint64_t handle = 0;
    EXPECT_EQ(connection.right().MarshalObject(I::iid, object, &handle), 0);
    qor::ProxyStubCreationContext context = host.Context(connection.options().flags);
    context.channel = static_cast<qor::IChannel*>(channel);
    context.marshaller = static_cast<qor::IObjectMarshaller*>(&connection.left());
    const qor::tagged_creation_context_t tagged{&context, qor::tagged_creation_context_t::valid_tag};
    void* out = nullptr;
    EXPECT_EQ(host.factory->CreateProxy(I::iid, &tagged, static_cast<uint32_t>(handle),
                                        static_cast<uint32_t>(handle >> 32), &out),
              0);
    return static_cast<I*>(out);
  }

  ModuleHost host;
  int64_t baseline = 0;
};

TEST_F(Connection, DisconnectUnsubscribesEveryLiveSink) {
  Ref<FakeSubscription> subscription = Target<FakeSubscription>();
  Ref<FakeEvents> first = Target<FakeEvents>();
  Ref<FakeEvents> second = Target<FakeEvents>();
  {
    // The connection lives only inside this block, so its destruction is covered by the reference
    // checks after the block.
    LoopbackConnection connection(host.locator.get(), host.factory, {});
    auto* const proxy = connection.left().proxy_for<ICompatibleSettingsEventsSubscription>(subscription.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Subscribe(first.get()), 0);
    EXPECT_EQ(proxy->Subscribe(second.get()), 0);
    ASSERT_EQ(subscription->sinks.size(), 2u);
    qor::IStubDispatch* const stub = connection.right().stub(1);
    ASSERT_NE(stub, nullptr);
    // Disconnect unsubscribes each sink the stub still holds. A second Disconnect calls nothing
    // more.
    EXPECT_EQ(stub->Disconnect(), 0);
    EXPECT_EQ(subscription->calls, (Calls{"Subscribe sink", "Subscribe sink", "Unsubscribe sink", "Unsubscribe sink"}));
    EXPECT_TRUE(subscription->sinks.empty());
    EXPECT_EQ(stub->Disconnect(), 0);
    EXPECT_EQ(subscription->calls.size(), 4u) << "the list is empty after a disconnect";
    proxy->Release();
  }
  // Once the connection is gone each sink is back to the single reference the test holds.
  EXPECT_EQ(first->references(), 1u);
  EXPECT_EQ(second->references(), 1u);
}

TEST_F(Connection, UnsubscribingAnUnknownSinkReleasesNothing) {
  Ref<FakeSubscription> subscription = Target<FakeSubscription>();
  Ref<FakeEvents> subscribed = Target<FakeEvents>();
  Ref<FakeEvents> stranger = Target<FakeEvents>();
  {
    LoopbackConnection connection(host.locator.get(), host.factory, {});
    auto* const proxy = connection.left().proxy_for<ICompatibleSettingsEventsSubscription>(subscription.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Subscribe(subscribed.get()), 0);
    // The unknown sink's Unsubscribe is forwarded to the target and answers 0, yet the subscribed
    // sink stays.
    EXPECT_EQ(proxy->Unsubscribe(stranger.get()), 0);
    EXPECT_EQ(subscription->sinks.size(), 1u);
    // The subscribed sink is still in the stub's list: a lost connection unsubscribes it.
    EXPECT_EQ(connection.right().stub(1)->Disconnect(), 0);
    EXPECT_EQ(subscription->calls, (Calls{"Subscribe sink", "Unsubscribe sink", "Unsubscribe sink"}));
    EXPECT_TRUE(subscription->sinks.empty());
    proxy->Release();
  }
  EXPECT_EQ(subscribed->references(), 1u);
  EXPECT_EQ(stranger->references(), 1u);
}

TEST_F(Connection, SecondaryStreamNeedsARopeChannel) {
  // Blobs larger than 2 bytes are sent on the secondary stream.
  host.serializer->secondary_stream_above(2);
  Ref<FakeRulesConverter> converter = Target<FakeRulesConverter>();
  for (const bool ropes : {true, false}) {
    SCOPED_TRACE(ropes);
    LoopbackConnection::Options options;
    options.ropes = ropes;
    LoopbackConnection connection(host.locator.get(), host.factory, options);
    auto* const proxy = connection.left().proxy_for<IEacRulesConverter>(converter.get());
    ASSERT_NE(proxy, nullptr);
    // The converter is shared by both connections, so its calls are cleared for each one.
    converter->calls.clear();
    qor::types::vector_t<RuleWithCategory> rules;
    // The request's blob is above 2 bytes.
    EXPECT_EQ(proxy->ConvertBlobToRules(qor::blob_t{5, 6, 7}, &rules), ropes ? 0 : qor::make_result(0x80020224));
    EXPECT_EQ(converter->calls.size(), ropes ? 1u : 0u) << "a request is never sent without its secondary data";
    // The reply's blob is above 2 bytes.
    qor::blob_t blob;
    // The target's 3-byte blob reaches the caller only over ropes; over a flat channel the reply
    // fails.
    EXPECT_EQ(proxy->ConvertRulesToBlob(rules, &blob), ropes ? 0 : qor::make_result(0x80020226));
    EXPECT_EQ(blob.size(), ropes ? 3u : 0u);
    proxy->Release();
  }
}

TEST_F(Connection, FlatStubRefusesAReplyWithSecondaryData) {
  Ref<FakeRulesConverter> converter = Target<FakeRulesConverter>();
  LoopbackConnection::Options options;
  options.ropes = false;
  LoopbackConnection connection(host.locator.get(), host.factory, options);
  Ref<TappedChannel> channel = Ref<TappedChannel>::make(connection.left());
  auto* const proxy = TappedProxy<IEacRulesConverter>(connection, channel.get(), converter.get());
  ASSERT_NE(proxy, nullptr);
  // The target's blob is 3 bytes: above 2 it goes to the secondary stream, above 3 it stays inline.
  for (const uint32_t above : {2u, 3u}) {
    SCOPED_TRACE(above);
    host.serializer->secondary_stream_above(above);
    converter->calls.clear();
    const qor::types::vector_t<RuleWithCategory> rules;
    qor::blob_t blob;
    // With a threshold of 2 the target is still called, but the stub refuses the reply and sends
    // it empty. With a threshold of 3 the 3 bytes travel inline.
    const qor::result_t expected = above == 2 ? reply_failed : 0;
    EXPECT_EQ(proxy->ConvertRulesToBlob(rules, &blob), expected);
    EXPECT_EQ(converter->calls.size(), 1u);
    ASSERT_FALSE(channel->answers.empty());
    EXPECT_EQ(channel->answers.back(), expected) << "the stub's own answer";
    EXPECT_EQ(channel->replies.back().empty(), above == 2) << "nothing of the reply goes without its secondary data";
    EXPECT_EQ(blob.size(), above == 2 ? 0u : 3u);
  }
  proxy->Release();
}

TEST_F(Connection, ReplyNullFlagsCoverTheOutArgumentsOnly) {
  using dremo_settings_compatibility::ISettingsCompatibilityFacade;
  Ref<FakeFacade> facade = Target<FakeFacade>();
  Ref<FakeSubscription> subscription = Target<FakeSubscription>();
  LoopbackConnection::Options options;
  // Both sides use null flags, so every request and reply ends with a null-flags word.
  options.flags = qor::ProxyStubCreationContext::null_flags;
  LoopbackConnection connection(host.locator.get(), host.factory, options);
  Ref<TappedChannel> channel = Ref<TappedChannel>::make(connection.left());

  // A null sink sets its own bit (argument 1) in the request; the reply's word starts afresh.
  auto* const events = TappedProxy<ICompatibleSettingsEventsSubscription>(connection, channel.get(), subscription.get());
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->Subscribe(nullptr), 0);
  EXPECT_EQ(subscription->calls, (Calls{"Subscribe null"}));
  // Argument n sets bit 1 << n: the null sink, argument 1, gives 0x2.
  EXPECT_EQ(TrailingWord(channel->requests.back()), 0x2u);
  EXPECT_EQ(TrailingWord(channel->replies.back()), 0u);
  events->Release();

  // GetSettings(id, settings, type): the settings are argument 2, both ways.
  auto* const proxy = TappedProxy<ISettingsCompatibilityFacade>(connection, channel.get(), facade.get());
  ASSERT_NE(proxy, nullptr);
  struct Case {
    uint32_t request_bits;
    uint32_t reply_bits;
    const char* received;
    const char* handed_back;
  };
  // Bit 0x4 marks argument 2, the settings, as null. Set in the request, the stub receives empty
  // settings and hands back its own. Set in the reply, the stub receives the caller's settings but
  // the caller is handed back empty.
  const Case cases[] = {
      {0x4, 0, "GetSettings 33 empty type 2", "e89d6c5b info 77/1"},
      {0, 0x4, "GetSettings 33 e89d6c5b info 32/1 type 2", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    channel->request_bits = c.request_bits;
    channel->reply_bits = c.reply_bits;
    facade->calls.clear();
    // Fresh settings for each case, so the second case does not see the first case's result.
    qor::any_struct_t settings = HoldInfo(host.provider, host.allocator.get(), 32);
    EXPECT_EQ(proxy->GetSettings(33, &settings, SettingsType{2}), 0);
    EXPECT_EQ(facade->calls, (Calls{c.received}));
    // `replies` is recorded before the tap sets its bits, so the stub's word stays 0 even when
    // `reply_bits` is set.
    EXPECT_EQ(TrailingWord(channel->replies.back()), 0u) << "the stub's reply has no null argument";
    EXPECT_EQ(Describe(settings), c.handed_back);
  }
  proxy->Release();
}

TEST_F(Connection, ContextWithoutACallScopeCallsWithoutEnterAndLeave) {
  Ref<FakeExporter> exporter = Target<FakeExporter>();
  LoopbackConnection::Options options;
  options.call_scope = false;
  LoopbackConnection connection(host.locator.get(), host.factory, options);
  auto* const proxy = connection.left().proxy_for<compatibility_layer::orvo::ISettingsExporter>(exporter.get());
  ASSERT_NE(proxy, nullptr);
  const qor::types::vector_t<dremo_settings_compatibility::orvo::SystemIntegrityMonitor::FileMonitorRule> rules;
  EXPECT_EQ(proxy->ExportFileMonitorRules(qor::string16_t(u"x"), rules), 0);
  EXPECT_EQ(exporter->calls, (Calls{"ExportFileMonitorRules u'x' 0"}));
  // Without a call scope the call still reaches the exporter, but no scope event is logged.
  EXPECT_TRUE(connection.scope_log().events().empty());
  proxy->Release();
}

TEST_F(Connection, SameHandleGivesTheSameProxyUntilItGoes) {
  Ref<FakeEvents> sink = Target<FakeEvents>();
  LoopbackConnection connection(host.locator.get(), host.factory, {});
  auto* const first = connection.left().proxy_for<compatibility_layer::ICompatibleSettingsEvents>(sink.get());
  auto* const again = connection.left().proxy_for<compatibility_layer::ICompatibleSettingsEvents>(sink.get());
  // Asking twice for the same sink returns the same proxy, and only one proxy is counted.
  EXPECT_EQ(first, again);
  EXPECT_EQ(connection.left().proxies(), 1u);
  again->Release();
  first->Release();
  // Each proxy_for added a reference, so it takes two releases before the proxy goes.
  EXPECT_EQ(connection.left().proxies(), 0u);
}

}  // namespace
}  // namespace remoting_module_test
