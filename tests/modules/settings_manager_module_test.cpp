#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/compatibility_layer/settings_manager.h"
#include "components/compatibility_layer/settings_manager_factory.h"
#include "hostenv/win32_controls.h"
#include "qor/interfaces/object_factory.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/root_provider.h"
#include "qorhost/sensitive_data_policy.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using dremo_settings_compatibility::ISettingsManagerFactory;
using dremo_settings_compatibility::SettingsManager;
using dremo_settings_compatibility::SettingsType;
using qorhost::Ref;

constexpr uint32_t settings_manager_factory_class = 0xc4039a24;
const std::string prefix = "[dremo_settings_compatibility::SettingsManager::";

char token;

TEST(SettingsManagerModule, TheFactoryMakesManagersOfEveryTypeThatListTheirSupportedSettings) {
  const auto locator = Ref<qorhost::ServiceLocator>::make();
  const auto tracer = Ref<qorhost::RecordingTracer>::make();
  const auto allocator = Ref<qorhost::CountingAllocator>::make();
  const auto roots = Ref<qorhost::RootProvider>::make(reinterpret_cast<tollen::Root*>(&token));
  const auto policy = Ref<qorhost::SensitiveDataPolicy>::make();
  locator->provide(qor::ITracer::iid, tracer.get());
  locator->provide(qor::IAllocator::iid, allocator.get());
  locator->provide(IGRootProvider::iid, roots.get());
  locator->provide(ISensitiveDataPolicy::iid, policy.get());
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  {
    const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so");
    qor::IObjectFactory* factory = nullptr;
    ASSERT_EQ(module.get_object_factory(locator.get(), settings_manager_factory_class, &factory), 0);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(locator.get(), ISettingsManagerFactory::iid, &out), 0);
    auto* managers = static_cast<ISettingsManagerFactory*>(out);

    const std::string objects_scan =
        "{ \"id\": 0x09cd4838, \"dependentProfiles\": [ { \"name\": \"Scan_Objects\", \"type\": \"ods\" } ] }";
    for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
      SCOPED_TRACE(type);
      tracer->clear();
      std::unique_ptr<SettingsManager> manager = managers->CreateSettingsManager(SettingsType(type));
      ASSERT_NE(manager, nullptr);
      EXPECT_EQ(policy->references(), 3u) << "the manager keeps the host's policy";
      std::vector<std::string> expected = {prefix + "SettingsManager] type = " + std::to_string(type),
                                           prefix + "GetSupportedSettings] begin"};
      if (type == 9) {
        // The module's own exception; its text is checked where the runtime is shared.
        EXPECT_THROW(manager->GetSupportedSettings(), std::exception);
      } else if (type == 3) {
        // Of the converters bound so far only the objects scan is listed for it.
        EXPECT_EQ(manager->GetSupportedSettings().size(), 1u);
        expected.push_back(prefix + "GetSupportedSettings] end: data = [ " + objects_scan + " ]");
      } else {
        // The converters bound so far, in the order of each type's list.
        const auto entry = [](const char* id, const std::string& profiles) {
          return std::string("{ \"id\": ") + id + ", \"dependentProfiles\": [ " + profiles + " ] }";
        };
        const auto profile = [](const char* name, const char* kind) {
          return std::string("{ \"name\": \"") + name + "\", \"type\": \"" + kind + "\" }";
        };
        const std::string file_antivirus =
            entry("0xa33d34e0", profile("File_Monitoring", "oas") + "," + profile("TrustedZoneTask", "trusted_zone_task"));
        const std::string context_scan = entry("0x05260a14", profile("Scan_ContextScan", "context_scan"));
        const std::string amsi = entry("0x1af8644c", profile("AMSI", "amsi"));
        const std::string remediation = entry("0x609e877e", profile("RemediationEngine", "remediation_engine"));
        const std::string application_control = entry("0xaaab1714", profile("EntAppControl", "appctl"));
        const std::string threat_protection =
            entry("0xbc643d12", profile("ids", "ids") + "," + profile("MacSpoofingProtection", "MacSpoofingProtection"));
        const std::string firewall =
            entry("0x08348de2", profile("FirewallSettingsManager", "firewall_settings_manager"));
        const std::string isolation = entry("0x10be7501", profile("NetworkIsolation", "xdr_networkisolation"));
        const std::string isolation_start =
            entry("0xe391bc03", profile("NetworkIsolationStart", "xdr_networkisolation_start"));
        const std::string isolation_stop =
            entry("0x1a60f361", profile("NetworkIsolationStop", "xdr_networkisolation_stop"));
        const std::vector<std::string> entries =
            type == 0   ? std::vector<std::string>{file_antivirus, isolation}
            : type == 6 ? std::vector<std::string>{file_antivirus, threat_protection, remediation, application_control,
                                                   firewall, objects_scan, context_scan, amsi}
            : type == 2 ? std::vector<std::string>{file_antivirus, context_scan, threat_protection, amsi,
                                                   application_control, firewall, remediation, isolation_start,
                                                   isolation_stop, objects_scan}
                        : std::vector<std::string>{file_antivirus, context_scan, threat_protection, amsi,
                                                   application_control, firewall, remediation, isolation};
        std::string listed;
        for (const std::string& e : entries) listed += (listed.empty() ? "" : ",") + e;
        EXPECT_EQ(manager->GetSupportedSettings().size(), entries.size());
        expected.push_back(prefix + "GetSupportedSettings] end: data = [ " + listed + " ]");
      }
      EXPECT_EQ(tracer->texts(700), expected);
      manager.reset();
      EXPECT_EQ(policy->references(), 2u);
      EXPECT_EQ(module.can_unload(), 1) << "the factories are still alive";
    }

    EXPECT_EQ(managers->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.can_unload(), 0);
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
  EXPECT_EQ(allocator->live_blocks(), 0);
  EXPECT_EQ(locator->references(), 1u);
}

}  // namespace
