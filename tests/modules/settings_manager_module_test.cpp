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
    const std::string inventory =
        ",{ \"id\": 0x02ca7e1d, \"dependentProfiles\": [ { \"name\": \"DeviceControlInventory\", \"type\": "
        "\"devctl_inventory\" } ] }";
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
        // Of the converters bound so far the device-control inventory and the objects scan are
        // listed for it.
        EXPECT_EQ(manager->GetSupportedSettings().size(), 2u);
        expected.push_back(prefix + "GetSupportedSettings] end: data = [ " + inventory.substr(1) + "," + objects_scan +
                           " ]");
      } else {
        // The converters bound so far, in the order of each type's list: file anti-virus for
        // every other type; context scan, AMSI, device control, application control and the
        // remediation engine for all but type 0; the objects scan and the device-control
        // inventory for types 2 and 6.
        const std::string file_antivirus =
            "{ \"id\": 0xa33d34e0, \"dependentProfiles\": [ { \"name\": \"File_Monitoring\", \"type\": \"oas\" },"
            "{ \"name\": \"TrustedZoneTask\", \"type\": \"trusted_zone_task\" } ] }";
        const std::string scans =
            ",{ \"id\": 0x05260a14, \"dependentProfiles\": [ { \"name\": \"Scan_ContextScan\", \"type\": "
            "\"context_scan\" } ] },{ \"id\": 0x1af8644c, \"dependentProfiles\": [ { \"name\": \"AMSI\", "
            "\"type\": \"amsi\" } ] }";
        const std::string remediation =
            ",{ \"id\": 0x609e877e, \"dependentProfiles\": [ { \"name\": \"RemediationEngine\", \"type\": "
            "\"remediation_engine\" } ] }";
        const std::string application_control =
            ",{ \"id\": 0xaaab1714, \"dependentProfiles\": [ { \"name\": \"EntAppControl\", \"type\": \"appctl\" } ] }";
        const std::string device_control =
            ",{ \"id\": 0x89b34538, \"dependentProfiles\": [ { \"name\": \"DeviceControl\", \"type\": \"devctl\" } ] }";
        const std::string listed =
            type == 0   ? file_antivirus
            : type == 6 ? file_antivirus + device_control + remediation + inventory + application_control + "," +
                              objects_scan + scans
            : type == 2 ? file_antivirus + scans + device_control + application_control + remediation + inventory +
                              "," + objects_scan
                        : file_antivirus + scans + device_control + application_control + remediation;
        EXPECT_EQ(manager->GetSupportedSettings().size(), type == 0 ? 1u : type == 2 || type == 6 ? 8u : 6u);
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
