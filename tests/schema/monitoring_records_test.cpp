// The monitoring records as the catalogue writes them: names, fields, defaults (the three
// default custom rules of the log inspector among them), derived records and the record
// without fields.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_sweep.h"
#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace log_inspector = dremo_settings_compatibility::orvo::LogInspector;
using schema_test::Joined;
using schema_test::Members;

// Shared by the monitoring tests. gtest builds a new fixture for each test, so allocator_ starts
// every test with no live blocks.
class MonitoringRecords : public ::testing::Test {
 protected:
  // Every instance these tests create comes from this counting allocator, so live_blocks() can
  // show at the end that nothing was left allocated.
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

// `names` set to true, each under `prefix`.
Members all_true(const std::string& prefix, std::initializer_list<const char*> names) {
  Members members;
  // Uses emplace, so a name given twice keeps its first entry and the map holds each path once.
  for (const char* name : names) members.emplace(prefix + name, true);
  return members;
}

// The twenty file change flags, each expected to default to true. The record has a twenty-first
// field, IdChange, checked further down; it is not listed here. TransatedChange is spelled as the
// record spells it.
Members file_changes(const std::string& prefix) {
  return all_true(prefix, {"Created", "DataExtend", "DataOverwrite", "DataTruncation", "Deleted", "HardLinkChange",
                           "Renamed", "ReparsePointChange", "StreamChange", "TransatedChange", "SecurityChanged",
                           "BasicInfoChange", "CompressionChange", "EaChange", "EncryptionChange", "IndexableChange",
                           "IntegrityChange", "NamedDataExtend", "NamedDataOverwrite", "NamedDataTruncation"});
}

// The nine registry change flags, each expected to default to true.
Members registry_changes(const std::string& prefix) {
  return all_true(prefix, {"KeyOrValueCreated", "ValueChanged", "KeyOrValueDeleted", "KeySecurityChanged", "KeyMounted",
                           "KeyUnmounted", "KeyReplaced", "KeyRestored", "KeyRenamed"});
}

// The three custom rules that a default list of custom rules holds, under `prefix`.
Members default_custom_rules(const std::string& prefix) {
  // A ListOf(n) entry gives a list's element count. So "rules" has 3 elements, and rule 2 has two
  // event ids, in the order 4698 then 602. Only rule 0 has an enable entry;
  // DefaultCustomRulesAreThreeRulesInOrder confirms that rule 2 is disabled.
  return {
      {prefix + "rules", schema_test::ListOf(3)},
      {prefix + "rules[0].enable", true},
      {prefix + "rules[0].ruleName", "Application popup detection"},
      {prefix + "rules[0].logName", "System"},
      {prefix + "rules[0].eventIds", schema_test::ListOf(1)},
      {prefix + "rules[0].eventIds[0]", 26},
      {prefix + "rules[1].ruleName", "A service was installed in the system"},
      {prefix + "rules[1].logName", "System"},
      {prefix + "rules[1].eventIds", schema_test::ListOf(1)},
      {prefix + "rules[1].eventIds[0]", 7045},
      {prefix + "rules[2].ruleName", "A scheduled task was created"},
      {prefix + "rules[2].logName", "Security"},
      {prefix + "rules[2].eventIds", schema_test::ListOf(2)},
      {prefix + "rules[2].eventIds[0]", 4698},
      {prefix + "rules[2].eventIds[1]", 602},
  };
}

Members predefined_rules(const std::string& prefix) {
  // Seven enable flags, merged by Joined with the brute force thresholds of 10 failures over 300
  // seconds. These thresholds also appear as the BruteForceRule defaults.
  return Joined({all_true(prefix, {"bruteForce.enable", "windowsEventLogAbuse.enable", "newServiceInstalled.enable",
                                   "explicitCredentialsDetected.enable", "possibleKerberosForged.enable",
                                   "changesPrivilegedAdmGroup.enable", "networkLogonSession.enable"}),
                 {{prefix + "bruteForce.countFailure", 10}, {prefix + "bruteForce.periodSecond", 300}}});
}

// Connection defaults as the connection record holds them at its top level.
const Members plc_connection = {{"connectionTimeout", 3000}, {"hostVdAddress", 3}};
// The same two defaults, with their paths under "settings.". The config record nests the
// connection record there, and PlcCheckerConfig (0xdce6807c) builds on this record.
const Members plc_config = {{"settings.connectionTimeout", 3000}, {"settings.hostVdAddress", 3}};

TEST_F(MonitoringRecords, DefaultsAreThoseOfTheCatalogue) {
  // Each entry gives a serId and the members expected to be set on a fresh instance. An empty set
  // means nothing is expected to be set. A derived record lists its base's members under their own
  // names. For example, 0x7fd91b8f has its own monitoringMode and also the enabled of its base
  // 0x429706c6.
  const schema_test::RecordDefaults expected[] = {
      // SystemIntegrityMonitor
      {0x18e34122,
       {{"fileMonitoringSettings.enabled", true},
        {"fileMonitoringSettings.monitoringMode", 1},
        {"registryMonitoringSettings.enabled", true},
        {"registryMonitoringSettings.monitoringMode", 1},
        {"deviceMonitoringSettings.enabled", true}}},
      {0x7fd91b8f, {{"enabled", true}, {"monitoringMode", 1}}},  // FileMonitoringOnAccessSettings
      {0x429706c6, {{"enabled", true}}},                           // FileMonitoringSettings
      {0xe25ca295, Joined({{{"enabled", true}}, file_changes("objectModificationType.")})},  // FileMonitorRule
      {0xf8007e51, {}},                                                                      // FileMonitoringObject
      {0xbb00fe98, {}},                                                                      // SimPrincipal
      {0x209a5f4b, file_changes("")},                                                        // FileModificationType
      {0xc3e53472, {{"enabled", true}, {"monitoringMode", 1}}},  // RegistryMonitoringOnAccessSettings
      {0x1c4ea780, {{"enabled", true}}},                           // RegistryMonitoringSettings
      {0x035577f1, Joined({{{"enabled", true}}, registry_changes("objectModificationType.")})},  // RegistryMonitorRule
      {0xcd8c1f55, {}},                                                                          // RegistryMonitoringObject
      {0x0bbed674, {}},                      // RegistryMonitoringExclusion
      {0x15163e4f, registry_changes("")},    // RegistryModificationType
      {0xbb8b479a, {{"enabled", true}}},   // DeviceMonitoringSettings
      {0x2b28c511, {}},                      // OnAccessTaskSettings
      {0xda246c83,                           // OnDemandTaskSettings
       {{"verificationMode", 1},
        {"hashMode", 1},
        {"fileMonitoringSettings.enabled", true},
        {"registryMonitoringSettings.enabled", true},
        {"deviceMonitoringSettings.enabled", true},
        {"caseSensitive", true}}},
      // LogInspector
      {0x74d21c32, Joined({{{"enabled", true}}, predefined_rules("predefinedRules."), default_custom_rules("customRules.")})},
      {0x44449e11, predefined_rules("")},
      {0x653274fc, {{"enable", true}, {"countFailure", 10}, {"periodSecond", 300}}},  // BruteForceRule
      {0x4fd91239, {{"enable", true}}},                                                 // PredefinedRule
      {0xfc06e2a1, {{"enable", true}}},                                                 // NetworkLogonRule
      {0x82988c49, default_custom_rules("")},                                             // CustomRules
      {0x9f12f803, {}},  // CustomRule: made on its own, disabled and empty
      // PlcChecker
      {0x2ced1703, {}},  // PlcInvestigatorSettings
      {0xb4ea18d3, plc_config},
      {0x95c635ef, plc_connection},
      {0x55606a32, {}},  // PlcEndpoint
      {0xa32c16d0, {}},  // PlcCheckerSettings
      {0xdce6807c, Joined({plc_config, {{"enabled", true}, {"pollingInterval", 60000}}})},  // PlcCheckerConfig
      {0x09b260de, {}},                                                                          // Firmware
      // SigmaEventsMonitoring
      {0x6855cf1f, {{"enabled", true}}},
      {0x3013d446, {{"enable", true}, {"source", 4294967295}}},  // RuleCollection
      {0x02d6a381, {{"enable", true}}},                            // Rule
      // PerfAnalyzer
      {0x089c84ac, {{"durationHours", 1}}},
      {0xfca3d0f2, {{"enabled", true}}},  // ScopeItem
      // A policy value's default is its value type's default, lists included.
      {0x6f1f141a, default_custom_rules("")},  // PolicyValue<LogInspector::CustomRules>
  };
  // EXPECT rather than ASSERT, so one record that differs does not hide the records after it.
  for (const auto& e : expected) EXPECT_TRUE(schema_test::HasDefaults(e));
}

TEST_F(MonitoringRecords, DefaultCustomRulesAreThreeRulesInOrder) {
  // A settings object built by its default constructor, not through the descriptor's type
  // operations.
  const log_inspector::Settings settings;
  const auto& rules = settings.customRules.rules;
  // Neither flag of the policy value is set on the default list; only its value is filled in.
  EXPECT_FALSE(rules.QXPOLV_Mnd || rules.QXPOLV_ValLck);
  ASSERT_EQ(rules.QXPOLV_Val.size(), 3u);
  EXPECT_TRUE(rules.QXPOLV_Val[0].enable);
  EXPECT_EQ(rules.QXPOLV_Val[0].ruleName, u"Application popup detection");
  EXPECT_EQ(rules.QXPOLV_Val[0].eventIds, (qor::vector_t<uint32_t>{26}));
  // Rule 2 is disabled by default, which is why default_custom_rules gives it no enable entry.
  EXPECT_FALSE(rules.QXPOLV_Val[2].enable);
  EXPECT_EQ(rules.QXPOLV_Val[2].logName, u"Security");
  EXPECT_EQ(rules.QXPOLV_Val[2].eventIds, (qor::vector_t<uint32_t>{4698, 602}));
}

// The default list is built element by element; an allocation that fails part-way gives the
// failure and leaves nothing behind.
TEST_F(MonitoringRecords, FailedDefaultListLeavesNothingBehind) {
  // The type operations of the LogInspector Settings record (0x74d21c32), whose default list of
  // custom rules has to allocate.
  const qor::TypeOps* const ops = schema_test::Find(0x74d21c32)->typeOps;
  // A snapshot of the process heap, to catch blocks taken outside the counting allocator.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  int failures = 0;
  // Returns false when Create gives null. On success it calls Destroy and then returns the block
  // to allocator_ with Free; both calls are needed before live_blocks can reach zero.
  const auto create = [&] {
    void* const created = ops->Create(nullptr, allocator_.get());
    if (created == nullptr) return false;
    ops->Destroy(created);
    allocator_->Free(created);
    return true;
  };
  // The callback checks each failure point for leftover blocks and counts the points where
  // creation failed.
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, [] {}, create, [&](const allocation_sweep::Point& point, bool created) {
        EXPECT_TRUE(point.leaves_no_block());
        if (!created) ++failures;
      });
  EXPECT_TRUE(good.outcome);
  EXPECT_EQ(allocator_->live_blocks(), 0);
  // The message lists the allocations expected to fail on their own; fewer than seven points means
  // that part of the list was built without allocating.
  EXPECT_GE(failures, 7) << "the list, three texts of each rule and three id lists";
  // The process heap must also be back at its starting count, not only the counting allocator.
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

// A derived record's field 0 is a base entry whose code is the base's serId. Its first own field
// starts exactly at the base's size. For example, 0x7fd91b8f puts monitoringMode right after the
// whole 0x429706c6 base part.
TEST_F(MonitoringRecords, DerivedRecordsStartWithTheirBase) {
  const struct {
    uint32_t derived;
    uint32_t base;
    const char* first_own_field;
  } expected[] = {
      {0x7fd91b8f, 0x429706c6, "monitoringMode"},
      {0xc3e53472, 0x1c4ea780, "monitoringMode"},
      {0xdce6807c, 0xb4ea18d3, "enabled"},
  };
  for (const auto& e : expected) {
    const qor::FieldDescriptor* fields = schema_test::Find(e.derived)->fields;
    EXPECT_EQ(fields[0].code, e.base);
    EXPECT_EQ(fields[0].flags, qor::field_flags::base_entry);
    EXPECT_STREQ(fields[1].name, e.first_own_field);
    EXPECT_EQ(fields[1].offset, schema_test::Find(e.base)->size);
  }
}

TEST_F(MonitoringRecords, OnAccessTaskSettingsHaveNoFields) {
  const qor::StructDescriptor* const empty = schema_test::Find(0x2b28c511);
  // The first field is already the terminator, and the size of 1 is the smallest size a C++ object
  // can have.
  EXPECT_TRUE(empty->fields[0].is_terminator());
  EXPECT_EQ(empty->size, 1u);
  const schema_test::Instance source(0x2b28c511, allocator_.get());
  // A second instance built from source, so the copy path runs on a record without fields.
  const schema_test::Instance copy(0x2b28c511, allocator_.get(), source.get());
  // Even with nothing to move, MoveAssign must report success.
  EXPECT_TRUE(empty->typeOps->MoveAssign(source.get(), copy.get()));
}

TEST_F(MonitoringRecords, AreRegisteredOnceInTheMainTable) {
  // The first count of each component matches the number of its records in
  // DefaultsAreThoseOfTheCatalogue; for example, SystemIntegrityMonitor lists 16 there.
  const schema_test::ComponentCounts components[] = {
      {"SystemIntegrityMonitor", 16, 19}, {"LogInspector", 7, 6},         {"PlcChecker", 7, 6},
      {"SigmaEventsMonitoring", 3, 5},    {"PerfAnalyzer", 2, 2},
  };
  EXPECT_TRUE(schema_test::CountsAre(components));
  // The top-level records, one for each component and two for PlcChecker (its investigator and
  // checker settings). Each must stand in the main table exactly once and in no other table.
  for (const uint32_t serId : {0x18e34122u, 0x74d21c32u, 0x2ced1703u, 0xa32c16d0u, 0x6855cf1fu, 0x089c84acu}) {
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId));
  }
}

TEST_F(MonitoringRecords, CarryTheirNamesAndSpellings) {
  const schema_test::RecordName names[] = {
      {0x74d21c32, "dremo_settings_compatibility__orvo__LogInspector__Settings"},
      {0x2b28c511, "dremo_settings_compatibility__orvo__SystemIntegrityMonitor__OnAccessTaskSettings"},
      {0xdce6807c, "dremo_settings_compatibility__orvo__PlcChecker__PlcCheckerConfig"},
      {0x39c6ef3b,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::LogInspector::"
       "CustomRule>>"},
      {0x0720b71c, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::SigmaEventsMonitoring::Source>"},
      {0x7d33a941,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::SystemIntegrityMonitor::"
       "RegistryModificationType>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(names));

  using Names = std::vector<std::string_view>;
  const Names changes = schema_test::FieldNames(0x209a5f4b);
  // The 20 file change flags plus IdChange as the last field, at index 20. TransatedChange keeps
  // that spelling at index 9.
  ASSERT_EQ(changes.size(), 21u);
  EXPECT_EQ(changes[9], "TransatedChange");
  EXPECT_EQ(changes[20], "IdChange");
  // The full field order of the connection record. Only connectionTimeout and hostVdAddress have
  // non-zero defaults.
  EXPECT_EQ(schema_test::FieldNames(0x95c635ef),
            (Names{"connectionTimeout", "password", "isVirtualController", "readDbDataBlocks", "isPasswordEnabled", "login",
                   "hostIpAddress", "hostVdAddress"}));
  EXPECT_EQ(schema_test::FieldNames(0x55606a32),
            (Names{"ipAddress", "portNumber", "rackNumber", "slotNumber", "vdAddress", "telnetPort"}));
  const qor::FieldDescriptor* endpoint = schema_test::Find(0x55606a32)->fields;
  // The port is 16 bits wide and the rack number 8 bits, so these widths must stay fixed.
  EXPECT_EQ(endpoint[1].code, qor::type_codes::uint16);
  EXPECT_EQ(endpoint[2].code, qor::type_codes::uint8);
}

// Of the device control, encryption, application control and monitoring records only the PLC
// password is a secret; hashes there identify files and firmware.
TEST_F(MonitoringRecords, OnlyThePlcPasswordIsSensitive) {
  // NotificationSettings is not in this list. Its run-as password, which the notification tests
  // check as sensitive, therefore does not show up here.
  const char* const components[] = {"DeviceControl",          "DiskEncryption", "BitlockerProtection",
                                    "WipeData",               "KeyboardAuthorization",
                                    "EnterpriseApplicationControl", "SystemIntegrityMonitor",
                                    "LogInspector",           "PlcChecker",     "SigmaEventsMonitoring",
                                    "PerfAnalyzer"};
  std::vector<std::string> sensitive;
  for (const auto& [serId, field] : schema_test::SensitiveFields()) {
    const std::string_view owner = schema_test::DescriptorOf(serId).name;
    for (const char* component : components) {
      // The "__" after the component name keeps one component name from matching another that
      // merely starts with it. Without it, a record could be pushed once for each matching
      // component.
      if (owner.starts_with(std::string("dremo_settings_compatibility__orvo__") + component + "__")) {
        sensitive.push_back(std::string(owner) + "." + std::string(field));
      }
    }
  }
  // Exactly one entry. A hash field flagged as sensitive in any of these components would make
  // this fail.
  EXPECT_EQ(sensitive, (std::vector<std::string>{"dremo_settings_compatibility__orvo__PlcChecker__PlcConnectionSettings.password"}));
}

}  // namespace
