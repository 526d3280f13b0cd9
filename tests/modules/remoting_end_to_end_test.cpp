// The product's objects served from a child process: the child loads the modules over the
// stand-ins and serves its facade through the schema module's stubs over a socket pair; this
// process calls them through the module's proxies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/interfaces/proxy_stub_factory.h"
#include "qor/interfaces/remoting_serializer.h"
#include "qorhost/loopback_connection.h"
#include "qorhost/remoting_serializer.h"
#include "qorhost/socket_pair_connection.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using facade_host::Host;
using qorhost::Ref;

constexpr uint32_t proxy_stub_class = 0x03d885ad;
constexpr uint32_t file_antivirus = 0xa33d34e0;
constexpr SettingsType local{0};
constexpr uint32_t facade_handle = 1;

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

// The child: the product over the stand-ins, its facade exported first. Exits 0 once the
// parent has closed, when the settings applied from there reached the product's profiles.
int ServeProduct(qorhost::SocketPairChannel& end) {
  Host host;
  host.FillProduct();
  Remoting remoting(host);
  remoting.Connect(end);
  uint64_t handle = 0;
  if (end.MarshalObject(ISettingsCompatibilityFacade::iid, host.Facade(), &handle) != 0 || handle != facade_handle)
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

  qor::any_struct_t applied = host.DefaultSettings(file_antivirus);
  meta::helpers::FromJson(host.locator.get(),
                          qor::string8_t(R"({"enabled":{"QXPOLV_Val":true},"blockNetworkAccessPeriod":{"QXPOLV_Val":7}})"),
                          file_antivirus, applied.object());
  EXPECT_EQ(facade->ApplySettings(applied, local), 0);
  qor::any_struct_t read;
  EXPECT_EQ(facade->GetSettings(file_antivirus, &read, local), 0);
  EXPECT_EQ(Json(host, read), Json(host, applied));
  EXPECT_TRUE(host.SetProfileCalls().empty()) << "the child's product took the settings, not this one";
  facade->Release();
}

}  // namespace
