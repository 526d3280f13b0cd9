// A child process that loads the schema module and serves a stub of its object over a socket
// pair; the parent calls it through the module's proxy.
#include <gtest/gtest.h>

#include "module_host.h"
#include "qorhost/socket_pair_connection.h"
#include "recording_fakes.h"

namespace remoting_module_test {
namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using qorhost::Ref;

constexpr uint32_t flags = qor::ProxyStubCreationContext::null_flags;

// The child: its own host over the module, a recording facade behind a stub. Exits 0 when it
// served both calls.
int ServeFacade(int socket) {
  ModuleHost child;
  Ref<FakeFacade> facade = Ref<FakeFacade>::make();
  facade->provider = child.provider;
  facade->allocator = child.allocator.get();
  int status = 0;
  {
    qorhost::SocketPairServer server(socket);
    if (server.Export(child.factory, child.Context(flags), ISettingsCompatibilityFacade::iid, facade.get()) != 1)
      return 2;
    Ref<MarshallerCallContext> context = Ref<MarshallerCallContext>::make();
    status = server.Run(context.get());
  }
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
  Ref<qorhost::SocketPairChannel> channel = qorhost::SocketPairChannel::Start([](int) { return 0; });
  ASSERT_TRUE(channel);
  channel->use_factory(host.factory, host.Context(0));
  void* out = nullptr;
  ASSERT_EQ(channel->UnmarshalObject(1, 0, ISettingsCompatibilityFacade::iid, &out), 0);
  auto* const facade = static_cast<ISettingsCompatibilityFacade*>(out);
  EXPECT_EQ(facade->DeleteTask(qor::string8_t("x")), qor::make_result(0x80020224));
  facade->Release();
  EXPECT_EQ(channel->finish(), 0);
}

}  // namespace
}  // namespace remoting_module_test
