// The product's objects served from a child process: the child loads the modules over the
// stand-ins and serves its facade and its compatible-settings adapter through the schema
// module's stubs over a socket pair; this process calls them through the module's proxies,
// and the adapter calls back a sink that lives here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compatible_settings_adapter_host.h"
#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/remoting_serializer.h"
#include "qorhost/socket_pair_connection.h"

namespace {

using compatibility_layer::ICompatibleSettings;
using compatibility_layer::ICompatibleSettingsEventsSubscription;
using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using facade_host::Host;
using qorhost::Ref;

constexpr uint32_t proxy_stub_class = 0x03d885ad;
constexpr uint32_t file_antivirus = 0xa33d34e0;
constexpr SettingsType local{0};
constexpr uint32_t facade_handle = 1;
constexpr uint32_t adapter_handle = 2;

// What a process adds to its host to remote objects: the host's remoting serializer and
// service, and the schema module's proxy/stub factory with the creation context over them.
class Remoting {
 public:
  explicit Remoting(Host& host) : serializer_(Ref<qorhost::RemotingSerializer>::make(host.locator.get())) {
    host.locator->provide(qor::IRemotingSerializer::iid, static_cast<qor::IRemotingSerializer*>(serializer_.get()));
    host.locator->provide(qor::IRemotingService::iid, service_.get());
    qor::IObjectFactory* classes = nullptr;
    EXPECT_EQ(schema_.get_object_factory(host.locator.get(), proxy_stub_class, &classes), 0);
    if (classes == nullptr) return;
    void* made = nullptr;
    EXPECT_EQ(classes->CreateInstance(host.locator.get(), qor::IProxyStubFactory::iid, &made), 0);
    classes->Release();
    factory_ = static_cast<qor::IProxyStubFactory*>(made);
    context_ = {host.locator.get(),
                host.allocator.get(),
                host.tracer.get(),
                static_cast<qor::IRemotingSerializer*>(serializer_.get()),
                service_.get(),
                nullptr,
                nullptr,
                host.metainfo.get(),
                qor::ProxyStubCreationContext::null_flags};
  }
  ~Remoting() {
    if (factory_ != nullptr) factory_->Release();
  }
  Remoting(const Remoting&) = delete;
  Remoting& operator=(const Remoting&) = delete;

  // `end` makes its proxies and stubs through this process's factory.
  void Connect(qorhost::SocketPairChannel& end) const { end.use_factory(factory_, context_); }

 private:
  qorhost::Module schema_{std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so"};
  Ref<qorhost::RemotingSerializer> serializer_;
  Ref<qorhost::RemotingService> service_ = Ref<qorhost::RemotingService>::make();
  qor::IProxyStubFactory* factory_ = nullptr;
  qor::ProxyStubCreationContext context_{};
};

// The child: the product over the stand-ins, its facade exported first, then its adapter.
// Exits 0 once the parent has closed, when the settings applied from there reached the
// product's profiles.
int ServeProduct(qorhost::SocketPairChannel& end) {
  adapter_host::AdapterHost product;
  Host& host = product.host;
  Remoting remoting(host);
  remoting.Connect(end);
  uint64_t facade = 0;
  uint64_t adapter = 0;
  if (end.MarshalObject(ISettingsCompatibilityFacade::iid, host.Facade(), &facade) != 0 || facade != facade_handle ||
      end.MarshalObject(ICompatibleSettings::iid, product.Adapter(), &adapter) != 0 || adapter != adapter_handle)
    return 2;
  if (const int status = end.Serve(); status != 0) return status;
  return host.SetProfileCalls().empty() ? 3 : 0;
}

std::vector<uint32_t> Ids(const qor::types::vector_t<SettingsInfo>& list) {
  std::vector<uint32_t> ids;
  for (const SettingsInfo& entry : list) ids.push_back(entry.id);
  return ids;
}

std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

class RemotingEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(channel);
    remoting.Connect(*channel);
    host.FillProduct();
  }
  // The modules' objects go before the modules do.
  void TearDown() override {
    if (channel) {
      EXPECT_EQ(channel->finish(), 0) << "the child served every call and saw the settings applied";
    }
  }

  // The file anti-virus settings, switched on and with a period of their own.
  qor::any_struct_t FileAntivirusOn() {
    qor::any_struct_t settings = host.DefaultSettings(file_antivirus);
    meta::helpers::FromJson(
        host.locator.get(),
        qor::string8_t(R"({"enabled":{"QXPOLV_Val":true},"blockNetworkAccessPeriod":{"QXPOLV_Val":7}})"),
        file_antivirus, settings.object());
    return settings;
  }

  template <typename I>
  I* Remote(uint32_t handle) {
    void* out = nullptr;
    EXPECT_EQ(channel->UnmarshalObject(handle, 0, I::iid, &out), 0);
    return static_cast<I*>(out);
  }

  // The child starts before this process has a product of its own: one root object of the
  // older framework lives in a process.
  Ref<qorhost::SocketPairChannel> channel = qorhost::SocketPairChannel::Start(ServeProduct);
  Host host;
  Remoting remoting{host};
};

TEST_F(RemotingEndToEnd, TheChildsFacadeListsAndAppliesTheProductsSettings) {
  ISettingsCompatibilityFacade* const facade = Remote<ISettingsCompatibilityFacade>(facade_handle);
  ASSERT_NE(facade, nullptr);
  qor::types::vector_t<SettingsInfo> remote;
  ASSERT_EQ(facade->GetSupportedSettings(&remote, local), 0);
  qor::types::vector_t<SettingsInfo> here;
  ASSERT_EQ(host.Facade()->GetSupportedSettings(&here, local), 0);
  EXPECT_FALSE(remote.empty());
  EXPECT_EQ(Ids(remote), Ids(here));

  qor::any_struct_t applied = FileAntivirusOn();
  EXPECT_EQ(facade->ApplySettings(applied, local), 0);
  qor::any_struct_t read;
  EXPECT_EQ(facade->GetSettings(file_antivirus, &read, local), 0);
  EXPECT_EQ(Json(host, read), Json(host, applied));
  EXPECT_TRUE(host.SetProfileCalls().empty()) << "the child's product took the settings, not this one";
  facade->Release();
}

// The adapter's subscription travels here through a remote QueryInterface; the sink that
// this process subscribes is called back from the child while an apply of the child's facade
// is still waiting for its reply, and no longer once it is unsubscribed.
TEST_F(RemotingEndToEnd, AChangeInTheChildReachesASinkHereThroughTheAdapter) {
  ICompatibleSettings* const adapter = Remote<ICompatibleSettings>(adapter_handle);
  ASSERT_NE(adapter, nullptr);
  void* out = nullptr;
  ASSERT_EQ(adapter->QueryInterface(ICompatibleSettingsEventsSubscription::iid, &out), 0);
  auto* const subscription = static_cast<ICompatibleSettingsEventsSubscription*>(out);
  ISettingsCompatibilityFacade* const facade = Remote<ISettingsCompatibilityFacade>(facade_handle);
  ASSERT_NE(facade, nullptr);
  adapter_host::NotificationLog log;
  Ref<adapter_host::Sink> sink = Ref<adapter_host::Sink>::make(log);

  ASSERT_EQ(subscription->Subscribe(sink.get()), 0);
  EXPECT_EQ(facade->ApplySettings(FileAntivirusOn(), local), 0);
  const auto notified = log.notifications();
  EXPECT_NE(std::find(notified.begin(), notified.end(),
                      adapter_host::NotificationLog::Notification{sink.get(), file_antivirus}),
            notified.end());
  EXPECT_EQ(subscription->Unsubscribe(sink.get()), 0);
  EXPECT_EQ(facade->ApplySettings(host.DefaultSettings(file_antivirus), local), 0);
  EXPECT_EQ(log.notifications().size(), notified.size());

  facade->Release();
  subscription->Release();
  adapter->Release();
  EXPECT_EQ(channel->finish(), 0);
  EXPECT_EQ(sink->references(), 1u) << "the child let go of the sink's proxy";
}

}  // namespace
