/*
 * Loads setmorph and makes its settings manager factory over a host with a tracer, an allocator, a
 * root provider and a sensitive data policy. For types 0 to 6 and type 9 it creates a manager and
 * checks its supported settings count and its exact trace lines against the bound_converters
 * table. Listed picks the table column for a type, keeps the converters with a nonzero position in
 * that column and sorts them by position; ListedEntries turns that list into the text the manager
 * writes in its end trace. The policy's reference count, whether the module can unload, and the
 * heap and allocator counts together show that nothing outlives the manager or the factory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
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

// Class id of the settings manager factory inside setmorph.
constexpr uint32_t settings_manager_factory_class = 0xc4039a24;
// Every trace line the manager writes begins with this text.
const std::string prefix = "[dremo_settings_compatibility::SettingsManager::";

// Only its address is used, cast to tollen::Root*, so that the root provider has a non-null root
// to hand out.
char token;

// The converters bound so far with their dependent profiles and their 1-based positions in the
// dispatch lists of types 0; 1, 4 and 5; 2; 3; 6 (0: not in that list). A type lists its
// supported settings in the order of its dispatch list.
struct BoundConverter {
  // The id as hex text, exactly as the manager's trace prints it, without quotes.
  const char* id;
  // Pairs of profile name and type, in the order the trace lists them.
  std::vector<std::pair<const char*, const char*>> profiles;
  // For example, 0xa33d34e0 has {1, 1, 1, 0, 1}: it comes first for types 0, 1, 4, 5, 2 and 6, and
  // it is absent from type 3.
  std::array<int, 5> positions;
};
// The row order does not matter because Listed sorts. Positions within a column must not repeat,
// since std::sort leaves equal keys in no fixed order and the expected trace would then be
// unstable. Type 3's column holds 20 entries at positions 1 to 20, with 0x20cb9910 first.
const std::vector<BoundConverter> bound_converters = {
    {"0x023dae9a", {{"KeyboardAuthorization", "keyboard_authorization"}}, {0, 28, 27, 0, 35}},
    {"0x05260a14", {{"Scan_ContextScan", "context_scan"}}, {0, 2, 3, 0, 32}},
    {"0x09cd4838", {{"Scan_Objects", "ods"}}, {0, 0, 37, 10, 26}},
    {"0x13d87c0b",
     {{"Edr", "edr"}, {"EdrTarvel", "edr_tarvel"}, {"Killchain", "antimalware.killchain.killchain_task"}},
     {7, 11, 8, 0, 18}},
    {"0x1af8644c", {{"AMSI", "amsi"}}, {0, 5, 5, 0, 33}},
    {"0x1c4d38bb", {{"AmbrikConnector", "xdr_ambrik_connector"}, {"EdrTelemetry", "edr_telemetry"}}, {11, 16, 19, 0, 9}},
    {"0x1f411a9c", {{"AntiAPT", "antiapt"}}, {12, 15, 12, 0, 10}},
    {"0x3fbbaaad", {{"DiskEncryption", "fde"}}, {0, 10, 0, 0, 0}},
    {"0x40b61f3b", {{"Product", "Product"}, {"YeltInfoProvider", "yelt_info_provider"}}, {6, 21, 2, 0, 2}},
    {"0x5fcb0180", {{"OrvoConnector", "xdr_orvo_connector"}, {"MqttSubscriber", "mqtt_subscriber"}}, {13, 18, 22, 0, 12}},
    {"0x609e877e", {{"RemediationEngine", "remediation_engine"}}, {0, 24, 15, 0, 8}},
    {"0x6ba438ad", {{"PreventionTask", "app_ctrl.prevention.PreventionTask"}}, {9, 23, 14, 0, 0}},
    {"0x81021fe5", {{"BitlockerProtection", "bitlocker_protection"}}, {0, 0, 47, 20, 0}},
    {"0xa33d34e0", {{"File_Monitoring", "oas"}, {"TrustedZoneTask", "trusted_zone_task"}}, {1, 1, 1, 0, 1}},
    {"0xaaab1714", {{"EntAppControl", "appctl"}}, {0, 12, 9, 0, 19}},
    {"0xab8d0fc7", {{"Encryption", "encryption"}, {"DiskEncryption", "fde"}}, {0, 0, 26, 0, 0}},
    {"0xae3bd2ca", {{"ExploitPrevention", "exploit_prevention"}}, {0, 13, 10, 0, 3}},
    {"0xd09fd7b4", {{"Wipe", "wipe"}}, {0, 0, 43, 16, 0}},
    {"0xdc1586f2", {{"MDR", "mdr"}}, {10, 22, 13, 0, 17}},
    {"0xe6a864e0", {{"SiemTelemetry", "siem_edr_telemetry"}}, {14, 19, 23, 0, 16}},
    {"0xf13ceb07", {{"Product", "Product"}, {"TrafficMonitor", "mc_tm"}}, {4, 7, 0, 0, 5}},
    {"0xf7c41cb3", {{"BehaviorDetection", "behavior_detection"}}, {0, 8, 6, 0, 6}},
    {"0x02ca7e1d", {{"DeviceControlInventory", "devctl_inventory"}}, {0, 0, 36, 9, 15}},
    {"0x89b34538", {{"DeviceControl", "devctl"}}, {0, 9, 7, 0, 7}},
    {"0x08348de2", {{"FirewallSettingsManager", "firewall_settings_manager"}}, {0, 14, 11, 0, 20}},
    {"0x10be7501", {{"NetworkIsolation", "xdr_networkisolation"}}, {8, 25, 0, 0, 0}},
    {"0x1a60f361", {{"NetworkIsolationStop", "xdr_networkisolation_stop"}}, {0, 0, 17, 0, 0}},
    {"0xbc643d12", {{"ids", "ids"}, {"MacSpoofingProtection", "MacSpoofingProtection"}}, {0, 4, 4, 0, 4}},
    {"0xe391bc03", {{"NetworkIsolationStart", "xdr_networkisolation_start"}}, {0, 0, 16, 0, 0}},
    {"0x0a318de1", {{"Updater", "updater"}}, {0, 0, 42, 15, 28}},
    {"0xa00fd8b5", {{"IntegrityCheck", "integrity_check"}}, {0, 0, 29, 2, 25}},
    {"0xecd2a91b", {{"Rollback", "rollback"}}, {0, 0, 40, 13, 29}},
    {"0xf3975576", {{"DremoServerBinding", "dremo_server_binding"}}, {0, 0, 45, 18, 0}},
    {"0xa23d5680", {{"Inventory_Scan", "inventory"}}, {0, 0, 30, 3, 27}},
    {"0xc129a0d5", {{"NotificationSettings", "notification_settings"}}, {5, 17, 0, 0, 11}},
    {"0x74d21c32", {{"LogInspector", "log_inspector"}}, {0, 20, 18, 0, 21}},
    {"0x6855cf1f", {{"SigmaEventsMonitoring", "sigma_events_monitoring"}}, {15, 26, 0, 0, 34}},
    {"0x9bcb0c27",
     {{"Product", "Product"}, {"TrustedZoneTask", "trusted_zone_task"}, {"ApplicationManager", "appman"}},
     {3, 6, 0, 0, 31}},
    {"0x2ced1703", {{"PlcInvestigateTask", "plc_investigate"}}, {0, 0, 20, 0, 13}},
    {"0xa32c16d0", {{"PlcCheckTask", "plc_check"}}, {0, 0, 21, 0, 14}},
    {"0x089c84ac", {{"PerfAnalyzer", "perf_analyzer"}}, {0, 0, 46, 19, 36}},
    {"0x18e34122", {{"SystemIntegrityMonitor", "sim"}}, {0, 27, 24, 0, 22}},
    {"0xda246c83", {{"SystemIntegrityMonitorOnDemandTask", "sim_on_demand"}}, {0, 0, 44, 17, 23}},
    {"0x2b28c511", {{"SystemIntegrityMonitorOnAccessTask", "sim_on_access"}}, {0, 0, 25, 0, 24}},
    {"0x98648e1f", {{"GetFile", "xdr_response_task_type_get_file"}}, {0, 0, 39, 12, 0}},
    {"0x212f4182", {{"QuarantineFile", "xdr_response_task_type_quarantine_file"}}, {0, 0, 38, 11, 0}},
    {"0x44dcec50", {{"DeleteFile", "xdr_response_task_type_delete_file"}}, {0, 0, 33, 6, 0}},
    {"0xf8feb72a", {{"KillProcess", "xdr_response_task_type_kill_process"}}, {0, 0, 32, 5, 0}},
    {"0x8070507b", {{"RunProgram", "xdr_response_task_type_run_program"}}, {0, 0, 41, 14, 0}},
    {"0xfb5602ca", {{"IocScanTask", "iocscan"}}, {0, 0, 31, 4, 0}},
    {"0x4e7946b1", {{"ModifyInstallationOrvo", "modifyinst_orvo"}}, {0, 0, 34, 7, 0}},
    {"0xe585cffb", {{"ModifyInstallationSelv", "modifyinst_selv"}}, {0, 0, 35, 8, 0}},
    {"0xcbf6705b", {{"Product", "Product"}, {"TrustedZoneTask", "trusted_zone_task"}}, {2, 3, 0, 0, 30}},
    {"0x20cb9910", {{"OvalScanTask", "ovalscan"}}, {0, 0, 28, 1, 0}},
};

// The bound converters in the dispatch list of `type`, in its order.
std::vector<const BoundConverter*> Listed(uint32_t type) {
  // Types 1, 4 and 5 share column 1, and any other type, 9 included, also falls to column 1; type
  // 6 maps to column 4.
  const size_t column = type == 0 ? 0 : type == 2 ? 2 : type == 3 ? 3 : type == 6 ? 4 : 1;
  std::vector<const BoundConverter*> listed;
  for (const BoundConverter& converter : bound_converters) {
    if (converter.positions[column] != 0) listed.push_back(&converter);
  }
  // Sorting by position gives the dispatch order, for example for type 6: 0xa33d34e0 at 1, then
  // 0x40b61f3b at 2, then 0xae3bd2ca at 3.
  std::sort(listed.begin(), listed.end(), [column](const BoundConverter* a, const BoundConverter* b) {
    return a->positions[column] < b->positions[column];
  });
  return listed;
}

// The supported settings of `type` as the manager's trace writes them.
std::string ListedEntries(uint32_t type) {
  std::string text;
  for (const BoundConverter* converter : Listed(type)) {
    std::string profiles;
    // A comma goes only between profiles, never before the first one.
    for (const auto& [name, profileType] : converter->profiles) {
      profiles += std::string(profiles.empty() ? "" : ",") + "{ \"name\": \"" + name + "\", \"type\": \"" +
                  profileType + "\" }";
    }
    // For type 1, 0x3fbbaaad becomes { "id": 0x3fbbaaad, "dependentProfiles": [ { "name":
    // "DiskEncryption", "type": "fde" } ] }, and entries are joined by commas in the same way.
    text += std::string(text.empty() ? "" : ",") + "{ \"id\": " + converter->id + ", \"dependentProfiles\": [ " +
            profiles + " ] }";
  }
  return text;
}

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
  // Taken after the host services exist but before the module loads, so the module's blocks have
  // to be returned by the final check.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  {
    const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so");
    qor::IObjectFactory* factory = nullptr;
    ASSERT_EQ(module.get_object_factory(locator.get(), settings_manager_factory_class, &factory), 0);
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(locator.get(), ISettingsManagerFactory::iid, &out), 0);
    auto* managers = static_cast<ISettingsManagerFactory*>(out);

    // Type 9 is in no column of its own; it is included only to check that listing it throws.
    for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
      SCOPED_TRACE(type);
      // The tracer is cleared so that only this manager's lines are compared.
      tracer->clear();
      std::unique_ptr<SettingsManager> manager = managers->CreateSettingsManager(SettingsType(type));
      ASSERT_NE(manager, nullptr);
      // The count drops from 3 to 2 when the manager is reset, so exactly one of these references
      // belongs to the manager.
      EXPECT_EQ(policy->references(), 3u) << "the manager keeps the host's policy";
      std::vector<std::string> expected = {prefix + "SettingsManager] type = " + std::to_string(type),
                                           prefix + "GetSupportedSettings] begin"};
      if (type == 9) {
        // The module's own exception; its text is checked where the runtime is shared.
        EXPECT_THROW(manager->GetSupportedSettings(), std::exception);
      } else {
        EXPECT_EQ(manager->GetSupportedSettings().size(), Listed(type).size());
        expected.push_back(prefix + "GetSupportedSettings] end: data = [ " + ListedEntries(type) + " ]");
      }
      // The whole list must match exactly: no extra trace line at level 700 is allowed.
      EXPECT_EQ(tracer->texts(700), expected);
      manager.reset();
      EXPECT_EQ(policy->references(), 2u);
      EXPECT_EQ(module.can_unload(), 1) << "the factories are still alive";
    }

    // The manager factory and the object factory must each drop to zero references, after which
    // the module reports that it can unload.
    EXPECT_EQ(managers->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(module.can_unload(), 0);
  }
  // The module has left its scope here, so its unloading is included in the heap comparison.
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
  EXPECT_EQ(allocator->live_blocks(), 0);
  // One reference is left, which is the test's own locator Ref, so the module kept no hold on the
  // locator.
  EXPECT_EQ(locator->references(), 1u);
}

}  // namespace
