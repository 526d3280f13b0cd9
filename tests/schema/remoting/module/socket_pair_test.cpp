// A child process that loads the schema module and serves a stub of its object over a socket
// pair; the parent calls it through the module's proxy, and the child calls back the parent's
// objects that travelled to it.
#include <gtest/gtest.h>

#include "module_host.h"
#include "qorhost/socket_pair_connection.h"
#include "recording_fakes.h"

namespace remoting_module_test {
namespace {

using compatibility_layer::ICompatibleSettingsEvents;
using compatibility_layer::ICompatibleSettingsEventsSubscription;
using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using qorhost::Ref;

constexpr uint32_t flags = qor::ProxyStubCreationContext::null_flags;

// The child: its own host over the module, a recording facade behind a stub. Exits 0 when it
// served both calls.
int ServeFacade(qorhost::SocketPairChannel& end) {
  ModuleHost child;
  Ref<FakeFacade> facade = Ref<FakeFacade>::make();
  facade->provider = child.provider;
  facade->allocator = child.allocator.get();
  end.use_factory(child.factory, child.Context(flags));
  uint64_t handle = 0;
  if (end.MarshalObject(ISettingsCompatibilityFacade::iid, facade.get(), &handle) != 0 || handle != 1) return 2;
  int status = end.Serve();
  if (status == 0 && facade->calls != std::vector<std::string>{"DeleteTask 'gone'", "GetSupportedSettings [] type 4"})
    status = 3;
  return status;
}

TEST(SocketPair, ChildServesItsObjectToTheParentsProxy) {
  ModuleHost host;
  Ref<qorhost::SocketPairChannel> channel = qorhost::SocketPairChannel::Start(ServeFacade);
  ASSERT_TRUE(channel);
  channel->use_factory(host.factory, host.Context(flags));
  void* out = nullptr;
  ASSERT_EQ(channel->UnmarshalObject(1, 0, ISettingsCompatibilityFacade::iid, &out), 0);
  auto* const facade = static_cast<ISettingsCompatibilityFacade*>(out);
  EXPECT_EQ(facade->DeleteTask(qor::string8_t("gone")), 0);
  {
    qor::types::vector_t<SettingsInfo> supported;
    EXPECT_EQ(facade->GetSupportedSettings(&supported, SettingsType{4}), 0);
    EXPECT_EQ(Describe(supported), "[info 11/1;info 12/1;]");
  }
  facade->Release();
  EXPECT_EQ(channel->finish(), 0) << "the child served both calls";
  EXPECT_EQ(host.allocator->live_blocks(), 1) << "the factory's block only";
}

TEST(SocketPair, CallsAfterTheChildIsGoneFail) {
  ModuleHost host;
  Ref<qorhost::SocketPairChannel> channel = qorhost::SocketPairChannel::Start([](qorhost::SocketPairChannel&) { return 0; });
  ASSERT_TRUE(channel);
  channel->use_factory(host.factory, host.Context(0));
  void* out = nullptr;
  ASSERT_EQ(channel->UnmarshalObject(1, 0, ISettingsCompatibilityFacade::iid, &out), 0);
  auto* const facade = static_cast<ISettingsCompatibilityFacade*>(out);
  EXPECT_EQ(facade->DeleteTask(qor::string8_t("x")), qor::make_result(0x80020224));
  facade->Release();
  EXPECT_EQ(channel->finish(), 0);
}

// Tells each new sink at once, before Subscribe answers, that settings id 7 changed; keeps
// the sink only when it took the news, and records every sink it was handed.
class NotifyingSubscription final
    : public qorhost::RefCounted<NotifyingSubscription, ICompatibleSettingsEventsSubscription> {
 public:
  qor::result_t QOR_CALL Subscribe(ICompatibleSettingsEvents* sink) override {
    handed.push_back(sink);
    const qor::result_t answer = sink->OnChanged(7);
    if (qor::succeeded(answer)) {
      sink->AddRef();
      sinks.push_back(sink);
    }
    return answer;
  }
  qor::result_t QOR_CALL Unsubscribe(ICompatibleSettingsEvents* sink) override {
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
      if (*it != sink) continue;
      (*it)->Release();
      sinks.erase(it);
      return qor::results::ok;
    }
    return qor::results::not_found;
  }
  std::vector<ICompatibleSettingsEvents*> sinks;
  std::vector<ICompatibleSettingsEvents*> handed;

 private:
  ~NotifyingSubscription() override {
    for (ICompatibleSettingsEvents* sink : sinks) sink->Release();
  }
  friend class qorhost::RefCounted<NotifyingSubscription, ICompatibleSettingsEventsSubscription>;
};

// The child serves the subscription until the parent closes; exits 0 when both Subscribe
// calls got the same proxy of the parent's sink and nothing of it is left.
int ServeSubscription(qorhost::SocketPairChannel& end) {
  ModuleHost child;
  Ref<NotifyingSubscription> subscription = Ref<NotifyingSubscription>::make();
  end.use_factory(child.factory, child.Context(flags));
  uint64_t handle = 0;
  if (end.MarshalObject(ICompatibleSettingsEventsSubscription::iid, subscription.get(), &handle) != 0) return 2;
  const int status = end.Serve();
  if (status != 0) return status;
  if (subscription->handed.size() != 2 || subscription->handed[0] != subscription->handed[1]) return 3;
  if (!subscription->sinks.empty() || end.proxies() != 0) return 4;
  return 0;
}

TEST(SocketPair, TheChildCallsBackTheParentsSinkWhileTheParentWaits) {
  ModuleHost host;
  Ref<FakeEvents> sink = Ref<FakeEvents>::make();
  Ref<qorhost::SocketPairChannel> channel = qorhost::SocketPairChannel::Start(ServeSubscription);
  ASSERT_TRUE(channel);
  channel->use_factory(host.factory, host.Context(flags));
  void* out = nullptr;
  ASSERT_EQ(channel->UnmarshalObject(1, 0, ICompatibleSettingsEventsSubscription::iid, &out), 0);
  auto* const subscription = static_cast<ICompatibleSettingsEventsSubscription*>(out);
  EXPECT_EQ(subscription->Subscribe(sink.get()), 0);
  EXPECT_EQ(sink->calls, std::vector<std::string>{"OnChanged 7"});
  // The sink's failure travels back through the child as the answer of Subscribe.
  sink->answer = qor::make_result(0x80000051);
  EXPECT_EQ(subscription->Subscribe(sink.get()), qor::make_result(0x80000051));
  EXPECT_EQ(sink->calls.size(), 2u);
  EXPECT_EQ(channel->stubs(), 1u) << "one stub of the sink however often it travels";
  EXPECT_EQ(subscription->Unsubscribe(sink.get()), 0);
  subscription->Release();
  EXPECT_EQ(channel->finish(), 0) << "the child let go of the sink's proxy";
  EXPECT_EQ(channel->stubs(), 0u);
  EXPECT_EQ(sink->references(), 1u);
  EXPECT_EQ(host.allocator->live_blocks(), 1) << "the factory's block only";
}

}  // namespace
}  // namespace remoting_module_test
