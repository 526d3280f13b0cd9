// Every method of the seven interfaces through a proxy and a stub of the loaded schema module,
// over a loopback connection, against recording targets: flat and rope channels, with and
// without null flags, and with a target that answers success or a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_host.h"
#include "recording_fakes.h"

namespace remoting_module_test {
namespace {

using qorhost::Ref;
using Calls = std::vector<std::string>;

// The result the targets give in the failure forms; the factory tests saw the same value for ids
// outside the registry.
constexpr qor::result_t not_found = qor::make_result(0x8000004C);

// ropes selects the rope channels of the loopback connection, null_flags passes
// ProxyStubCreationContext::null_flags as the connection flags, and answer is the result every
// target returns.
struct Form {
  bool ropes;
  bool null_flags;
  qor::result_t answer;
};

// Each TEST_P runs once for each form listed at the end of the file.
class RemotedMethods : public ::testing::TestWithParam<Form> {
 protected:
  // The baseline is taken after ModuleHost is built, so only blocks made during the test are
  // counted.
  void SetUp() override { baseline = host.allocator->live_blocks(); }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the connection is reset here to free its
    // proxies, stubs and held values before the blocks are counted.
    connection.reset();
    EXPECT_EQ(host.allocator->live_blocks(), baseline) << "every proxy, stub and value is gone";
  }

  // Every target gets the host's provider and allocator, which its Fill needs, and answers the
  // form's result.
  template <typename FakeType>
  Ref<FakeType> Target() {
    Ref<FakeType> fake = Ref<FakeType>::make();
    fake->provider = host.provider;
    fake->allocator = host.allocator.get();
    fake->answer = GetParam().answer;
    return fake;
  }

  // A SettingsInfo of the given id in a holder allocated by the host's allocator.
  qor::any_struct_t Held(uint32_t id) { return HoldInfo(host.provider, host.allocator.get(), id); }

  // Built on first use with the form's options; the test bodies make the first call, so GetParam
  // is read inside a running test.
  qorhost::LoopbackConnection& Connection() {
    if (!connection) {
      qorhost::LoopbackConnection::Options options;
      options.ropes = GetParam().ropes;
      options.flags = GetParam().null_flags ? qor::ProxyStubCreationContext::null_flags : 0;
      // The connection is given the host's locator and the module's proxy/stub factory.
      connection = std::make_unique<qorhost::LoopbackConnection>(host.locator.get(), host.factory, options);
    }
    return *connection;
  }

  ModuleHost host;
  // The proxy/stub factory's own block.
  int64_t baseline = 0;
  // Null until the first Connection() call.
  std::unique_ptr<qorhost::LoopbackConnection> connection;
};

// The adapter interface: only its two apply methods run inside the call scope.
TEST_P(RemotedMethods, CompatibleSettings) {
  const qor::result_t answer = GetParam().answer;
  Ref<FakeCompatibleSettings> fake = Target<FakeCompatibleSettings>();
  // A proxy on the left side whose calls reach fake through the module's stub.
  compatibility_layer::ICompatibleSettings* proxy = Connection().left().proxy_for<compatibility_layer::ICompatibleSettings>(fake.get());
  ASSERT_NE(proxy, nullptr);
  {
    qor::any_struct_t settings = Held(5);
    // Out-values come back filled even when the answer is a failure: the failure forms expect the
    // same texts as the success forms.
    EXPECT_EQ(proxy->GetSettings(41, &settings), answer);
    EXPECT_EQ(Describe(settings), "e89d6c5b info 77/1");
    qor::any_struct_t empty;
    EXPECT_EQ(proxy->GetSettings(42, &empty), answer);
    EXPECT_EQ(Describe(empty), "e89d6c5b info 77/1");
    EXPECT_EQ(proxy->ApplyUnlockedSettings(Held(6)), answer);
    qor::any_struct_t by_level;
    // The serId 0xE89D6C5B reaches the target and is logged in decimal as 3902631003.
    EXPECT_EQ(proxy->GetSettingsByLevel(0xE89D6C5B, 2, &by_level), answer);
    uint32_t level = 0;
    EXPECT_EQ(proxy->GetLevelBySettings(Held(7), &level), answer);
    // The 2 the target wrote crosses back to the caller.
    EXPECT_EQ(level, 2u);
    qor::any_struct_t task_settings = Held(8);
    EXPECT_EQ(proxy->GetTaskSettings(qor::string8_t("task-1"), &task_settings), answer);
    EXPECT_EQ(proxy->ApplyTaskSettings(qor::string8_t("task-2"), Held(9)), answer);
  }
  // The adapter's GetSettings sends only the serId: the target gets a default structure.
  EXPECT_EQ(fake->calls, (Calls{"GetSettings 41 e89d6c5b info 0/0", "GetSettings 42 empty",
                                "ApplyUnlockedSettings e89d6c5b info 6/1", "GetSettingsByLevel 3902631003 2 empty",
                                "GetLevelBySettings e89d6c5b info 7/1", "GetTaskSettings 'task-1' e89d6c5b info 0/0",
                                "ApplyTaskSettings 'task-2' e89d6c5b info 9/1"}));
  // Four events are one Enter/Leave pair for each of the two apply methods; the other five calls
  // run outside the scope.
  EXPECT_EQ(connection->scope_log().events(), (Calls{"Enter", "Leave", "Enter", "Leave"}))
      << "ApplyUnlockedSettings and ApplyTaskSettings only";
  proxy->Release();
}

// Every facade method through one proxy with SettingsType{2}, which each line logs as " type 2".
TEST_P(RemotedMethods, FacadeEveryMethod) {
  using dremo_settings_compatibility::ISettingsCompatibilityFacade;
  const qor::result_t answer = GetParam().answer;
  const SettingsType type{2};
  Ref<FakeFacade> fake = Target<FakeFacade>();
  ISettingsCompatibilityFacade* proxy = Connection().left().proxy_for<ISettingsCompatibilityFacade>(fake.get());
  ASSERT_NE(proxy, nullptr);
  {
    // An in-out vector: the target logs the caller's single entry "[info 1/1;]" and the caller
    // gets back the two entries the fake writes.
    qor::types::vector_t<SettingsInfo> supported{Info(1)};
    EXPECT_EQ(proxy->GetSupportedSettings(&supported, type), answer);
    EXPECT_EQ(Describe(supported), "[info 11/1;info 12/1;]");
    qor::string16_t description(u"before");
    EXPECT_EQ(proxy->GetSupportedSettingsDescription(31, type, &description), answer);
    EXPECT_EQ(description, u"described");
    qor::any_struct_t settings = Held(32);
    EXPECT_EQ(proxy->GetSettings(33, &settings, type), answer);
    EXPECT_EQ(Describe(settings), "e89d6c5b info 77/1");
    SettingsInfo info = Info(34);
    // The target sees the caller's info 34/1 and the caller gets back id 13.
    EXPECT_EQ(proxy->GetSettingsInfo(35, &info, type), answer);
    EXPECT_EQ(Describe(info), "info 13/1");
    EXPECT_EQ(proxy->ApplySettings(Held(36), type), answer);
    EXPECT_EQ(proxy->DeletePolicyProfile(qor::string8_t("policy")), answer);
    qor::any_struct_t task_settings;
    EXPECT_EQ(proxy->GetTaskSettings(qor::string8_t("t1"), &task_settings), answer);
    EXPECT_EQ(Describe(task_settings), "e89d6c5b info 77/1");
    EXPECT_EQ(proxy->ApplyTaskSettings(qor::string8_t("t2"), Held(37)), answer);
    qor::types::vector_t<TaskInfo> tasks{Task(1), Task(2)};
    EXPECT_EQ(proxy->GetCurrentTaskList(&tasks), answer);
    EXPECT_EQ(Describe(tasks), "[task 21 u'task' 4294967295;]");
    TaskInfo task = Task(3);
    EXPECT_EQ(proxy->GetTaskInfo(qor::string8_t("t3"), &task, true), answer);
    EXPECT_EQ(task.id, 22u);
    // task carries the previous call's out-value in, so the target of GetTaskInfoById logs task 22
    // and that of GetTaskInfoByRuntimeId logs task 23: each in-out TaskInfo crosses both ways.
    EXPECT_EQ(proxy->GetTaskInfoById(38, &task), answer);
    EXPECT_EQ(task.id, 23u);
    qor::any_struct_t statistics;
    EXPECT_EQ(proxy->GetTaskInfoByRuntimeId(39, &task, &statistics), answer);
    EXPECT_EQ(task.id, 24u);
    EXPECT_EQ(Describe(statistics), "e89d6c5b info 77/1");
    EXPECT_EQ(proxy->GetTaskInfoByProfileName(qor::string8_t("p1"), &task), answer);
    EXPECT_EQ(task.id, 25u);
    EXPECT_EQ(proxy->DeleteTask(qor::string8_t("t4")), answer);
    qor::any_struct_t task_statistics = Held(40);
    // The facade's GetSettings delivered the caller's info 32/1, but here Held(40) reaches the
    // target as "info 0/0".
    EXPECT_EQ(proxy->GetTaskStatistics(qor::string8_t("p2"), &task_statistics), answer);
    EXPECT_EQ(Describe(task_statistics), "e89d6c5b info 77/1");
    qor::bool_t supported_statistics = false;
    EXPECT_EQ(proxy->IsSupportedTaskStatistics(qor::string8_t("p3"), &supported_statistics), answer);
    EXPECT_TRUE(supported_statistics);
    qor::types::vector_t<qor::any_struct_t> aggregated;
    aggregated.push_back(Held(41));
    // A default element crosses as an empty holder and the target logs it as "empty".
    aggregated.emplace_back();
    EXPECT_EQ(proxy->ApplyAggregatedSettings(aggregated, type), answer);
  }
  EXPECT_EQ(fake->calls, (Calls{
                             "GetSupportedSettings [info 1/1;] type 2",
                             "GetSupportedSettingsDescription 31 type 2 u'before'",
                             "GetSettings 33 e89d6c5b info 32/1 type 2",
                             "GetSettingsInfo 35 info 34/1 type 2",
                             "ApplySettings e89d6c5b info 36/1 type 2",
                             "DeletePolicyProfile 'policy'",
                             "GetTaskSettings 't1' empty",
                             "ApplyTaskSettings 't2' e89d6c5b info 37/1",
                             "GetCurrentTaskList [task 1 u'task' 4294967295;task 2 u'task' 4294967295;]",
                             "GetTaskInfo 't3' task 3 u'task' 4294967295 progress",
                             "GetTaskInfoById 38 task 22 u'task' 4294967295",
                             "GetTaskInfoByRuntimeId 39 task 23 u'task' 4294967295 empty",
                             "GetTaskInfoByProfileName 'p1' task 24 u'task' 4294967295",
                             "DeleteTask 't4'",
                             "GetTaskStatistics 'p2' e89d6c5b info 0/0",
                             "IsSupportedTaskStatistics 'p3'",
                             "ApplyAggregatedSettings [e89d6c5b info 41/1;empty;] type 2",
                         }));
  // No facade method runs inside the call scope.
  EXPECT_TRUE(connection->scope_log().events().empty());
  proxy->Release();
}

TEST_P(RemotedMethods, RulesConverterExporterAndImporter) {
  const qor::result_t answer = GetParam().answer;
  Ref<FakeRulesConverter> converter = Target<FakeRulesConverter>();
  Ref<FakeExporter> exporter = Target<FakeExporter>();
  Ref<FakeImporter> importer = Target<FakeImporter>();
  auto* const converter_proxy = Connection().left().proxy_for<compatibility_layer::orvo::IEacRulesConverter>(converter.get());
  auto* const exporter_proxy = Connection().left().proxy_for<compatibility_layer::orvo::ISettingsExporter>(exporter.get());
  auto* const importer_proxy = Connection().left().proxy_for<compatibility_layer::orvo::ISettingsImporter>(importer.get());
  ASSERT_NE(converter_proxy, nullptr);
  ASSERT_NE(exporter_proxy, nullptr);
  ASSERT_NE(importer_proxy, nullptr);
  {
    qor::types::vector_t<RuleWithCategory> rules;
    rules.resize(4);
    qor::blob_t blob{1, 2};
    // The target logs 4 rules and the caller's blob 1 2, and the caller gets back 9 8 7.
    EXPECT_EQ(converter_proxy->ConvertRulesToBlob(rules, &blob), answer);
    EXPECT_EQ(blob, (qor::blob_t{9, 8, 7}));
    // The caller's 4 rules reach the target, and the list comes back with the 2 the target leaves.
    EXPECT_EQ(converter_proxy->ConvertBlobToRules(qor::blob_t{5, 6}, &rules), answer);
    EXPECT_EQ(rules.size(), 2u);

    const qor::string16_t path(u"C:\\rules.xml");
    qor::types::vector_t<dremo_settings_compatibility::orvo::ExclusionsSettings::ScanExclusionSettings> exclusions;
    exclusions.resize(1);
    EXPECT_EQ(exporter_proxy->ExportScanExclusions(path, exclusions), answer);
    qor::types::vector_t<dremo_settings_compatibility::orvo::DeviceControl::TrustedDevice> devices;
    devices.resize(2);
    EXPECT_EQ(exporter_proxy->ExportTrustedDevices(path, devices), answer);
    EXPECT_EQ(devices.size(), 2u) << "an export sends the list and returns only the result";
    // The target logs the caller's 2 devices, so an import carries the list in as well as out.
    EXPECT_EQ(importer_proxy->ImportTrustedDevices(path, &devices), answer);
    EXPECT_EQ(devices.size(), 3u) << "an import replaces the caller's list";
    qor::types::vector_t<dremo_settings_compatibility::orvo::SystemIntegrityMonitor::RegistryMonitorRule> registry_rules;
    EXPECT_EQ(importer_proxy->ImportRegistryMonitorRules(path, &registry_rules), answer);
    EXPECT_EQ(registry_rules.size(), 3u);

    namespace orvo = dremo_settings_compatibility::orvo;
    qor::types::vector_t<orvo::ExclusionsSettings::TrustedApplicationSettings> applications;
    qor::types::vector_t<orvo::SystemIntegrityMonitor::FileMonitorRule> file_rules;
    EXPECT_EQ(exporter_proxy->ExportTrustedApplications(path, applications), answer);
    EXPECT_EQ(exporter_proxy->ExportFileMonitorRules(path, file_rules), answer);
    // registry_rules now holds the 3 items its import returned, so this export logs 3.
    EXPECT_EQ(exporter_proxy->ExportRegistryMonitorRules(path, registry_rules), answer);
    EXPECT_EQ(importer_proxy->ImportScanExclusions(path, &exclusions), answer);
    EXPECT_EQ(importer_proxy->ImportTrustedApplications(path, &applications), answer);
    EXPECT_EQ(importer_proxy->ImportFileMonitorRules(path, &file_rules), answer);
    // Each of the three imports hands back 3 items whatever size went in: 3 + 3 + 3 = 9.
    EXPECT_EQ(exclusions.size() + applications.size() + file_rules.size(), 9u);
  }
  EXPECT_EQ(converter->calls, (Calls{"ConvertRulesToBlob 4 blob 1 2", "ConvertBlobToRules blob 5 6 4"}));
  EXPECT_EQ(exporter->calls, (Calls{"ExportScanExclusions u'C:\\rules.xml' 1", "ExportTrustedDevices u'C:\\rules.xml' 2",
                                    "ExportTrustedApplications u'C:\\rules.xml' 0",
                                    "ExportFileMonitorRules u'C:\\rules.xml' 0",
                                    "ExportRegistryMonitorRules u'C:\\rules.xml' 3"}));
  EXPECT_EQ(importer->calls,
            (Calls{"ImportTrustedDevices u'C:\\rules.xml' 2", "ImportRegistryMonitorRules u'C:\\rules.xml' 0",
                   "ImportScanExclusions u'C:\\rules.xml' 1", "ImportTrustedApplications u'C:\\rules.xml' 0",
                   "ImportFileMonitorRules u'C:\\rules.xml' 0"}));
  const std::vector<std::string> events = connection->scope_log().events();
  // Ten Enter/Leave pairs for the five exporter and five importer calls; the converter's two calls
  // add none.
  ASSERT_EQ(events.size(), 20u) << "every exporter and importer method runs in the call scope";
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], i % 2 == 0 ? "Enter" : "Leave");
  converter_proxy->Release();
  exporter_proxy->Release();
  importer_proxy->Release();
}

TEST_P(RemotedMethods, SubscriptionCarriesASinkThatLivesWithTheCaller) {
  const qor::result_t answer = GetParam().answer;
  Ref<FakeSubscription> subscription = Target<FakeSubscription>();
  Ref<FakeEvents> sink = Target<FakeEvents>();
  auto* const proxy =
      Connection().left().proxy_for<compatibility_layer::ICompatibleSettingsEventsSubscription>(subscription.get());
  ASSERT_NE(proxy, nullptr);
  // On success the target keeps a reference on the proxy it received for the sink; in the failure
  // forms FakeSubscription keeps nothing.
  EXPECT_EQ(proxy->Subscribe(sink.get()), answer);
  // A null sink crosses as null: the target logs "Subscribe null" and keeps nothing, so at most
  // one sink is held.
  EXPECT_EQ(proxy->Subscribe(nullptr), answer);
  if (qor::succeeded(answer)) {
    ASSERT_EQ(subscription->sinks.size(), 1u);
    // The target got a proxy of the sink: calling it reaches the caller's sink.
    EXPECT_EQ(subscription->sinks[0]->OnChanged(0x42D08603), answer);
    EXPECT_EQ(sink->calls, (Calls{"OnChanged 1120962051"}));
  }
  // In the success forms the list empties only if the target receives here the same pointer it
  // kept from Subscribe; in the failure forms there is nothing to remove.
  EXPECT_EQ(proxy->Unsubscribe(sink.get()), answer);
  EXPECT_TRUE(subscription->sinks.empty());
  EXPECT_EQ(subscription->calls, (Calls{"Subscribe sink", "Subscribe null", "Unsubscribe sink"}));
  proxy->Release();
}

// Six forms: success over both channel kinds with and without null flags, and failure for ropes
// with null flags and for flat without.
INSTANTIATE_TEST_SUITE_P(Forms, RemotedMethods,
                         ::testing::Values(Form{true, true, 0}, Form{true, false, 0}, Form{false, true, 0},
                                           Form{false, false, 0}, Form{true, true, not_found},
                                           Form{false, false, not_found}),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           // The test name joins three parts: Form{false, true, 0} gives
                           // FlatNullFlagsSuccess.
                           return std::string(info.param.ropes ? "Ropes" : "Flat") +
                                  (info.param.null_flags ? "NullFlags" : "NoNullFlags") +
                                  (info.param.answer == 0 ? "Success" : "Failure");
                         });

}  // namespace
}  // namespace remoting_module_test
