// The subscription stub's sinks, the secondary stream over flat and rope channels, and call
// contexts without a call scope, over the host's loopback connection.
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

class Connection : public ::testing::Test {
 protected:
  void SetUp() override { baseline = host.allocator->live_blocks(); }
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), baseline); }

  template <typename FakeType>
  Ref<FakeType> Target() {
    Ref<FakeType> fake = Ref<FakeType>::make();
    fake->provider = host.provider;
    fake->allocator = host.allocator.get();
    return fake;
  }

  ModuleHost host;
  int64_t baseline = 0;
};

TEST_F(Connection, DisconnectUnsubscribesEveryLiveSink) {
  Ref<FakeSubscription> subscription = Target<FakeSubscription>();
  Ref<FakeEvents> first = Target<FakeEvents>();
  Ref<FakeEvents> second = Target<FakeEvents>();
  {
    LoopbackConnection connection(host.locator.get(), host.factory, {});
    auto* const proxy = connection.left().proxy_for<ICompatibleSettingsEventsSubscription>(subscription.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Subscribe(first.get()), 0);
    EXPECT_EQ(proxy->Subscribe(second.get()), 0);
    ASSERT_EQ(subscription->sinks.size(), 2u);
    qor::IStubDispatch* const stub = connection.right().stub(1);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->Disconnect(), 0);
    EXPECT_EQ(subscription->calls, (Calls{"Subscribe sink", "Subscribe sink", "Unsubscribe sink", "Unsubscribe sink"}));
    EXPECT_TRUE(subscription->sinks.empty());
    EXPECT_EQ(stub->Disconnect(), 0);
    EXPECT_EQ(subscription->calls.size(), 4u) << "the list is empty after a disconnect";
    proxy->Release();
  }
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
  host.serializer->secondary_stream_above(2);
  Ref<FakeRulesConverter> converter = Target<FakeRulesConverter>();
  for (const bool ropes : {true, false}) {
    SCOPED_TRACE(ropes);
    LoopbackConnection::Options options;
    options.ropes = ropes;
    LoopbackConnection connection(host.locator.get(), host.factory, options);
    auto* const proxy = connection.left().proxy_for<IEacRulesConverter>(converter.get());
    ASSERT_NE(proxy, nullptr);
    converter->calls.clear();
    qor::types::vector_t<RuleWithCategory> rules;
    // The request's blob is above 2 bytes.
    EXPECT_EQ(proxy->ConvertBlobToRules(qor::blob_t{5, 6, 7}, &rules), ropes ? 0 : qor::make_result(0x80020224));
    EXPECT_EQ(converter->calls.size(), ropes ? 1u : 0u) << "a request is never sent without its secondary data";
    // The reply's blob is above 2 bytes.
    qor::blob_t blob;
    EXPECT_EQ(proxy->ConvertRulesToBlob(rules, &blob), ropes ? 0 : qor::make_result(0x80020226));
    EXPECT_EQ(blob.size(), ropes ? 3u : 0u);
    proxy->Release();
  }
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
  EXPECT_TRUE(connection.scope_log().events().empty());
  proxy->Release();
}

TEST_F(Connection, SameHandleGivesTheSameProxyUntilItGoes) {
  Ref<FakeEvents> sink = Target<FakeEvents>();
  LoopbackConnection connection(host.locator.get(), host.factory, {});
  auto* const first = connection.left().proxy_for<compatibility_layer::ICompatibleSettingsEvents>(sink.get());
  auto* const again = connection.left().proxy_for<compatibility_layer::ICompatibleSettingsEvents>(sink.get());
  EXPECT_EQ(first, again);
  EXPECT_EQ(connection.left().proxies(), 1u);
  again->Release();
  first->Release();
  EXPECT_EQ(connection.left().proxies(), 0u);
}

}  // namespace
}  // namespace remoting_module_test
