/*
 * Checks the two system integrity monitor converters, which read a profile's stored product
 * settings as compatibility settings and write them back. A fixture builds a store with one policy
 * profile and one on-demand task profile, each holding a newly created product settings object. It
 * wraps each converter's GetSettings and ApplySettings, so a test can set product fields and read
 * the result, or apply compatibility values and inspect the product record. Each value travels
 * with mandatory and locked flags, which map to per-member policy bits of the product structures.
 * Table-driven tests walk every field one at a time, and others cover the dispatching settings
 * manager, the enumeration tables, text encoding and failures.
 */
#include "converters/system_integrity_monitor_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "distinct_field_table.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace sim = dremo_settings_compatibility::orvo::SystemIntegrityMonitor;
using dsc::ProfileInfo;
using Policy = dsc::orvo::SystemIntegrityMonitorSettingsConverter;
using OnDemand = dsc::orvo::SystemIntegrityMonitorOnDemandTaskSettingsConverter;

// Source path that the converter's checks report; the last test compares failure origins against
// it.
constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/system_integrity_monitor_settings_converter";
const char* const policy_profile = "SystemIntegrityMonitor";
const char* const task_profile = "SystemIntegrityMonitorOnDemandTask";

// Returns the (mandatory, locked) pair for one member of a product structure, read from its
// mandatory and locked masks, in the same order as the flags of a compatibility value.
template <typename S, typename M>
std::pair<bool, bool> Bits(const S& structure, const M& member) {
  return {structure.TestPolicyBit(structure.m_mandatoryMask, &member),
          structure.TestPolicyBit(structure.m_lockedMask, &member)};
}

// A registry rule with only an id and a path set; other fields keep their defaults, and tests
// compare the path it writes back.
sim::RegistryMonitorRule RegistryRule() {
  sim::RegistryMonitorRule rule;
  rule.id = u"registry";
  rule.scope.path = u"HKLM\\Software";
  return rule;
}

// Each test starts with both profiles holding a newly created product settings object of the type
// its converter works on.
class SimConverters : public SettingsRoundTripTest {
 protected:
  SimConverters() {
    // create returns 0 on success; the accessors below cast the object to these types, so they
    // hold only while these objects stay in place.
    EXPECT_EQ(Record(policy_profile).m_settingsObject.create(cSimSettings::ser_id), 0);
    EXPECT_EQ(Record(task_profile).m_settingsObject.create(cSimOnDemandTaskSettings::ser_id), 0);
    // Start from mode values the tables accept: file monitoring mode 3 reads as 1, and
    // verification mode 1 reads as 0, as the mode test shows.
    PolicyProduct().m_fileMonitoringMode = 3;
    TaskProduct().m_verificationMode = 1;
  }

  // The profile's settings record inside the test store; every converter read and write goes
  // through this store.
  cTmProfileSettings& Record(const char* name) { return store_.profiles[name].m_settings; }
  cSimSettings& PolicyProduct() { return *static_cast<cSimSettings*>(Record(policy_profile).m_settingsObject.get()); }
  cSimOnDemandTaskSettings& TaskProduct() {
    return *static_cast<cSimOnDemandTaskSettings*>(Record(task_profile).m_settingsObject.get());
  }

  static ProfileInfo Profile(const char* name) {
    return ProfileInfo(qor::string8_t(name), qor::string8_t("sim"), true, false);
  }
  // Each wrapper pairs a converter with the same store and the matching profile, so a read sees
  // what the last apply wrote.
  sim::Settings ReadPolicy() { return Policy::GetSettings(policy_, store_, Profile(policy_profile)); }
  void ApplyPolicy(const sim::Settings& settings) {
    Policy::ApplySettings(policy_, settings, store_, Profile(policy_profile));
  }
  sim::OnDemandTaskSettings ReadTask() { return OnDemand::GetSettings(on_demand_, store_, Profile(task_profile)); }
  void ApplyTask(const sim::OnDemandTaskSettings& settings) {
    OnDemand::ApplySettings(on_demand_, settings, store_, Profile(task_profile));
  }

  Policy policy_{host_.services()};
  OnDemand on_demand_{host_.services()};
};

// The profile record's switch decides the read value: with the profile on and the product off, the
// policy reads as enabled.
TEST_F(SimConverters, ThePolicySwitchIsTheProfilesOwnAndIsWrittenInBothPlaces) {
  Record(policy_profile).m_enabled = 1;
  PolicyProduct().m_enabled = 0;
  EXPECT_TRUE(ReadPolicy().enabled.QXPOLV_Val);

  sim::Settings settings;
  // Value false, mandatory and locked; applying must write the value and both bits into the
  // profile record and the product record alike.
  settings.enabled = {false, true, true};
  PolicyProduct().m_enabled = 1;
  ApplyPolicy(settings);
  EXPECT_EQ(Record(policy_profile).m_enabled, 0u);
  EXPECT_EQ(PolicyProduct().m_enabled, 0u);
  EXPECT_EQ(Bits(Record(policy_profile), Record(policy_profile).m_enabled), std::make_pair(true, true));
  EXPECT_EQ(Bits(PolicyProduct(), PolicyProduct().m_enabled), std::make_pair(true, true));
  // Reading back gives the written value and its mandatory flag, so the round trip loses neither.
  const sim::Settings read = ReadPolicy();
  EXPECT_FALSE(read.enabled.QXPOLV_Val);
  EXPECT_TRUE(read.enabled.QXPOLV_Mnd);
}

// Product modes map through lookup tables rather than being copied; a value with no row fails with
// a message naming both enumeration types.
TEST_F(SimConverters, ModesConvertThroughTheirTables) {
  PolicyProduct().m_registryMonitoringMode = 0;
  const sim::Settings policy = ReadPolicy();
  EXPECT_EQ(policy.fileMonitoringSettings.monitoringMode.QXPOLV_Val, 1u);
  EXPECT_EQ(static_cast<uint32_t>(policy.registryMonitoringSettings.monitoringMode.QXPOLV_Val), 0u);
  // File monitoring mode 1 has no row in the table, so the read fails and the outcome carries the
  // conversion message.
  PolicyProduct().m_fileMonitoringMode = 1;
  const Outcome failed = RunOperation([&] { ReadPolicy(); });
  EXPECT_EQ(failed.message, U16("Unsupported value \"1\" for conversion[enum app_ctrl::integrity_monitor::Options -> "
                                "enum dremo_settings_compatibility::orvo::SystemIntegrityMonitor::MonitoringMode]"));

  // Each case pairs a compatibility verification mode with its product value, 0 to 1, 1 to 3 and 2
  // to 2; the hash mode is written unchanged as product minus one.
  struct Case {
    uint32_t compatibility;
    uint32_t product;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 3}, Case{2, 2}}) {
    sim::OnDemandTaskSettings settings;
    // Only the case writing product 3 sets the mandatory flag, so the next case also shows the bit
    // is cleared again rather than kept from the last apply.
    settings.verificationMode = {c.compatibility, c.product == 3, false};
    settings.hashMode = {c.product - 1, false, true};
    ApplyTask(settings);
    EXPECT_EQ(TaskProduct().m_verificationMode, c.product);
    EXPECT_EQ(TaskProduct().m_hashMode, c.product - 1);
    EXPECT_EQ(Bits(TaskProduct(), TaskProduct().m_verificationMode), std::make_pair(c.product == 3, false));
    EXPECT_EQ(Bits(TaskProduct(), TaskProduct().m_hashMode), std::make_pair(false, true));
    // Reading back runs the table the other way and yields the compatibility value.
    EXPECT_EQ(static_cast<uint32_t>(ReadTask().verificationMode.QXPOLV_Val), c.compatibility);
  }
}

// The same registry rule is written with deny set under the policy and with deny cleared under the
// on-demand task.
TEST_F(SimConverters, RegistryRulesDenyOperationsOnlyUnderThePolicy) {
  sim::Settings policy;
  policy.registryMonitoringSettings.rules.QXPOLV_Val.push_back(RegistryRule());
  // File mode 0 is written as product 0, so this apply also shows that value passes through.
  policy.fileMonitoringSettings.monitoringMode.QXPOLV_Val = 0;
  ApplyPolicy(policy);
  ASSERT_EQ(PolicyProduct().onAccessScope.m_monitoring.m_rules.count(), 1u);
  EXPECT_EQ(PolicyProduct().onAccessScope.m_monitoring.m_rules[0].m_denyOperations, 1u);
  EXPECT_EQ(PolicyProduct().m_fileMonitoringMode, 0u);
  EXPECT_EQ(ReadPolicy().registryMonitoringSettings.rules.QXPOLV_Val.size(), 1u);

  sim::OnDemandTaskSettings task;
  task.registryMonitoringSettings.rules.QXPOLV_Val.push_back(RegistryRule());
  // Case sensitivity false with only the mandatory flag; it lives in the task's scope record, and
  // its bits sit on that record's own masks.
  task.caseSensitive = {false, true, false};
  ApplyTask(task);
  const cSimScope& scope = TaskProduct().onAccessScope;
  ASSERT_EQ(scope.m_monitoring.m_rules.count(), 1u);
  EXPECT_EQ(scope.m_monitoring.m_rules[0].m_denyOperations, 0u);
  EXPECT_EQ(scope.m_caseSensitive, 0u);
  EXPECT_EQ(Bits(scope, scope.m_caseSensitive), std::make_pair(true, false));
  const sim::OnDemandTaskSettings read = ReadTask();
  EXPECT_FALSE(read.caseSensitive.QXPOLV_Val);
  EXPECT_TRUE(read.caseSensitive.QXPOLV_Mnd);
}

// Bytes that are not valid UTF-8 make the context read as empty instead of failing the read.
TEST_F(SimConverters, TheMigrationContextReadsEmptyWhenNotUtf8AndRunsOutOfMemoryLoudly) {
  TaskProduct().m_migrationContext = qor::string8_t("ok\xff\xfe");
  EXPECT_TRUE(ReadTask().internalMigrationContext.QXPOLV_Val.empty());

  const std::string kept(300, 'k');
  TaskProduct().m_migrationContext = qor::string8_t(kept.c_str());
  // With 1 passed here the read is expected to throw std::bad_alloc rather than return a partial
  // context; 0 is passed right after so later calls allocate normally.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(ReadTask(), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);

  sim::OnDemandTaskSettings settings;
  settings.internalMigrationContext = {qor::string16_t(std::u16string(300, u'\u00e9').c_str()), true, true};
  hostenv::win32::heap_fail_nth_allocation(1);
  // The failed apply must leave the stored context as it was, the 300 'k' characters.
  EXPECT_THROW(ApplyTask(settings), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(std::string(TaskProduct().m_migrationContext.data(), TaskProduct().m_migrationContext.size()), kept);

  // U+00E9 is stored as the two UTF-8 bytes C3 A9, and a read turns them back into the same UTF-16
  // text with its locked flag.
  settings.internalMigrationContext.QXPOLV_Val = u"context \u00e9";
  ApplyTask(settings);
  EXPECT_EQ(std::string(TaskProduct().m_migrationContext.data(), TaskProduct().m_migrationContext.size()),
            "context \xc3\xa9");
  EXPECT_EQ(Bits(TaskProduct(), TaskProduct().m_migrationContext), std::make_pair(true, true));
  const sim::OnDemandTaskSettings read = ReadTask();
  EXPECT_EQ(read.internalMigrationContext.QXPOLV_Val, settings.internalMigrationContext.QXPOLV_Val);
  EXPECT_TRUE(read.internalMigrationContext.QXPOLV_ValLck);
}

// The manager's settings for this id convert to an empty object, and applying that object writes
// nothing to the store.
TEST_F(SimConverters, TheOnAccessTaskConvertsNothing) {
  dsc::SettingsManager manager = RealManager(2);
  const qor::any_struct_t read = manager.GetSettings(0x2b28c511, store_);
  EXPECT_EQ(Json(read), "{}");
  manager.ApplySettings(read, store_);
  EXPECT_TRUE(store_.written.empty());
}

TEST_F(SimConverters, ThePolicyIsListedUnderItsTableDescription) {
  const qor::string16_t name = Policy::GetDescriptionName();
  EXPECT_EQ(std::u16string(name.data(), name.size()), u"SystemIntegrityMonitor");
}

// Compatibility settings held under each id go through the manager's dispatch to the matching
// converter and read back as the same JSON.
TEST_F(SimConverters, SettingsTravelThroughTheDispatchBothWays) {
  sim::Settings policy;
  policy.enabled = {true, true, false};
  policy.deviceMonitoringSettings.severity = {1, true, true};
  policy.fileMonitoringSettings.enabled = {false, false, true};
  // A file rule with deny, a hash mode and one exclusion, so the round trip covers the nested rule
  // fields.
  sim::FileMonitorRule rule;
  rule.id = u"file";
  rule.scope.path = u"C:\\Windows";
  rule.denyOperations = true;
  rule.hashMode = 2;
  rule.excludes.emplace_back().path = u"C:\\Windows\\Temp";
  policy.fileMonitoringSettings.rules.QXPOLV_Val.push_back(rule);
  policy.registryMonitoringSettings.rules.QXPOLV_Val.push_back(RegistryRule());
  sim::OnDemandTaskSettings task;
  // The task reuses the policy's file and device settings, so both ids carry the same rule data.
  task.fileMonitoringSettings = policy.fileMonitoringSettings;
  task.deviceMonitoringSettings = policy.deviceMonitoringSettings;
  task.internalMigrationContext = {u"migrated", false, true};

  dsc::SettingsManager manager = RealManager(2);
  const auto roundTrip = [&](uint32_t id, const qor::any_struct_t& applied) {
    SCOPED_TRACE(id);
    manager.ApplySettings(applied, store_);
    EXPECT_EQ(Json(manager.GetSettings(id, store_)), Json(applied));
  };
  roundTrip(0x18e34122, Holding(0x18e34122, policy));
  roundTrip(0xda246c83, Holding(0xda246c83, task));
}

// Copies a product string into a UTF-16 string of its stated length.
std::u16string Wide16(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// The rows that the policy and the on-demand task share: the monitoring switches, the rules
// of both kinds, which carry no flags, and the devices, all in the scope's records.
template <typename Settings>
void AddScopeRows(DistinctFieldTable<Settings>& table, cSimScope& scope, bool registryDeny) {
  // registryDeny is the deny value expected on the written registry rule: the policy passes true,
  // the task false.
  cStructD08AF81A& block = scope.m_monitoring;
  cStruct36323056& devices = scope.m_devices;
  table
      .Add(
          "fileMonitoringSettings.enabled", [](auto& s) -> auto& { return s.fileMonitoringSettings.enabled; },
          [&] { return FieldOf(block, block.m_fileMonitoringEnabled); }, false, 0u)
      .Add(
          "registryMonitoringSettings.enabled", [](auto& s) -> auto& { return s.registryMonitoringSettings.enabled; },
          [&] { return FieldOf(block, block.m_registryMonitoringEnabled); }, false, 0u)
      .AddRaw({"the rules of both kinds",
               [](Settings& s, FlagPair flags) {
                 // The write side gives one rule of each kind under the row's flags; the product
                 // keeps both in one list, file rule first.
                 sim::FileMonitorRule file;
                 file.id = u"file written";
                 file.scope.path = u"C:\\written";
                 s.fileMonitoringSettings.rules = {{file}, flags.mandatory, flags.locked};
                 sim::RegistryMonitorRule registry = RegistryRule();
                 registry.id = u"registry written";
                 s.registryMonitoringSettings.rules = {{registry}, flags.mandatory, flags.locked};
               },
               [&block, registryDeny](FlagPair) {
                 ASSERT_EQ(block.m_rules.count(), 2u);
                 EXPECT_EQ(Wide16(block.m_rules[0].m_id), u"file written");
                 ASSERT_EQ(block.m_rules[0].m_filePart.m_scopes.count(), 1u);
                 EXPECT_EQ(Wide16(block.m_rules[0].m_filePart.m_scopes[0].m_path), u"C:\\written");
                 EXPECT_EQ(Wide16(block.m_rules[1].m_id), u"registry written");
                 ASSERT_EQ(block.m_rules[1].m_registryPart.m_scopes.count(), 1u);
                 EXPECT_EQ(Wide16(block.m_rules[1].m_registryPart.m_scopes[0].m_path), u"HKLM\\Software");
                 // A registry rule's deny value comes from the converter in use, not from the
                 // rule, which sets none.
                 EXPECT_EQ(block.m_rules[1].m_denyOperations, registryDeny ? 1u : 0u);
               },
               [&block](FlagPair) {
                 // The product side lists the registry rule first and the file rule second, so the
                 // read must sort rules by kind rather than by position.
                 block.m_rules.clear();
                 ASSERT_NE(block.m_rules.append(), nullptr);
                 ASSERT_NE(block.m_rules.append(), nullptr);
                 block.m_rules[0].m_id = cStringObj(u"registry read");
                 cStruct40356899* scope = block.m_rules[0].m_registryPart.m_scopes.append();
                 ASSERT_NE(scope, nullptr);
                 scope->m_path = cStringObj(u"HKCU\\read");
                 block.m_rules[1].m_id = cStringObj(u"file read");
                 cStruct4094E312* path = block.m_rules[1].m_filePart.m_scopes.append();
                 ASSERT_NE(path, nullptr);
                 path->m_path = cStringObj(u"D:\\read");
               },
               [](const Settings& s, FlagPair) {
                 const auto& files = s.fileMonitoringSettings.rules;
                 ASSERT_EQ(files.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(std::u16string(files.QXPOLV_Val[0].id.c_str()), u"file read");
                 EXPECT_EQ(std::u16string(files.QXPOLV_Val[0].scope.path.c_str()), u"D:\\read");
                 // Rule lists carry no flags, so whatever flags the row was arranged with, both
                 // lists read as neither mandatory nor locked.
                 ExpectFlags(files, {false, false});
                 const auto& registry = s.registryMonitoringSettings.rules;
                 ASSERT_EQ(registry.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(std::u16string(registry.QXPOLV_Val[0].id.c_str()), u"registry read");
                 EXPECT_EQ(std::u16string(registry.QXPOLV_Val[0].scope.path.c_str()), u"HKCU\\read");
                 ExpectFlags(registry, {false, false});
               }})
      .Add(
          "deviceMonitoringSettings.enabled", [](auto& s) -> auto& { return s.deviceMonitoringSettings.enabled; },
          [&] { return FieldOf(devices, devices.m_enabled); }, false, 0u)
      .Add(
          "deviceMonitoringSettings.severity", [](auto& s) -> auto& { return s.deviceMonitoringSettings.severity; },
          [&] { return FieldOf(devices, devices.m_severity); }, 2u, 2u);
}

// Each policy field is written and read alone with its own value and flags, including the rows
// shared with the task's scope.
TEST_F(SimConverters, EachFieldOfThePolicyTravelsWithItsOwnValueAndFlags) {
  cSimSettings& product = PolicyProduct();
  cTmProfileSettings& record = Record(policy_profile);
  DistinctFieldTable<sim::Settings> table;
  // Written into the profile's switch and the product's, read from the profile's.
  table
      .AddRaw({"enabled",
               [](sim::Settings& s, FlagPair flags) {
                 // Applied with the row's flags: the profile's and the product's switch must both
                 // take value 1 and these flags.
                 s.enabled = {true, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 EXPECT_EQ(record.m_enabled, 1u);
                 EXPECT_EQ(product.m_enabled, 1u);
                 ExpectMemberFlags(record, record.m_enabled, flags);
                 ExpectMemberFlags(product, product.m_enabled, flags);
               },
               [&](FlagPair flags) {
                 // Arranged so the two switches disagree in value and bits; the read must follow
                 // the profile record.
                 record.m_enabled = 1;
                 product.m_enabled = 0;
                 SetMemberBits(record, record.m_enabled, flags);
                 SetMemberBits(product, product.m_enabled, {!flags.mandatory, !flags.locked});
               },
               [](const sim::Settings& s, FlagPair flags) {
                 EXPECT_TRUE(s.enabled.QXPOLV_Val);
                 ExpectFlags(s.enabled, flags);
               }})
      .Add(
          "fileMonitoringSettings.monitoringMode",
          [](auto& s) -> auto& { return s.fileMonitoringSettings.monitoringMode; },
          [&] { return FieldOf(product, product.m_fileMonitoringMode); }, 0u, 0u)
      .Add(
          "registryMonitoringSettings.monitoringMode",
          [](auto& s) -> auto& { return s.registryMonitoringSettings.monitoringMode; },
          [&] { return FieldOf(product, product.m_registryMonitoringMode); }, 1u, 3u);
  // Policy scope rows expect registry rules written with deny set.
  AddScopeRows(table, product.onAccessScope, true);
  // Check applies settings through the policy converter and reads them back through the same
  // store.
  table.Check([&](const sim::Settings& s) { ApplyPolicy(s); }, [&] { return ReadPolicy(); });
}

// Each on-demand task field, including its migration context and case sensitivity, travels alone
// with its own value and flags.
TEST_F(SimConverters, EachFieldOfTheOnDemandTaskTravelsWithItsOwnValueAndFlags) {
  cSimOnDemandTaskSettings& product = TaskProduct();
  cSimScope& scope = product.onAccessScope;
  DistinctFieldTable<sim::OnDemandTaskSettings> table;
  // The migration context row checks encoding both ways: UTF-16 with U+00E9 is stored as UTF-8 and
  // read back as UTF-16.
  table
      .AddWith(
          "internalMigrationContext", [](auto& s) -> auto& { return s.internalMigrationContext; },
          [&] { return FieldOf(product, product.m_migrationContext); },
          [](qor::string16_t& text) { text = u"written \u00e9"; },
          [](const qor::string8_t& text) { EXPECT_EQ(std::string(text.c_str()), "written \xC3\xA9"); },
          [](qor::string8_t& text) { text = "read \xC3\xA9"; },
          [](const qor::string16_t& text) { EXPECT_EQ(std::u16string(text.c_str()), u"read \u00e9"); })
      .Add(
          "verificationMode", [](auto& s) -> auto& { return s.verificationMode; },
          [&] { return FieldOf(product, product.m_verificationMode); }, 2u, 2u)
      .Add(
          "hashMode", [](auto& s) -> auto& { return s.hashMode; }, [&] { return FieldOf(product, product.m_hashMode); },
          2u, 2u)
      .Add(
          "caseSensitive", [](auto& s) -> auto& { return s.caseSensitive; },
          [&] { return FieldOf(scope, scope.m_caseSensitive); }, false, uint8_t{0});
  // Task scope rows expect registry rules with deny cleared.
  AddScopeRows(table, scope, false);
  table.Check([&](const sim::OnDemandTaskSettings& s) { ApplyTask(s); }, [&] { return ReadTask(); });
}

// A profile whose settings object is missing, or holds a structure of another type, fails each
// operation at that converter's own check.
TEST_F(SimConverters, ProfilesWithoutTheirSettingsFailTheirOwnLines) {
  struct Case {
    const char* profile;
    int32_t read_line;
    int32_t write_line;
  };
  // Each case gives the source positions where the converter checks the read and the write for
  // that profile.
  for (const Case& c : {Case{policy_profile, 478, 511}, Case{task_profile, 589, 621}}) {
    for (const bool foreign : {false, true}) {
      SCOPED_TRACE(std::string(c.profile) + (foreign ? " foreign" : " none"));
      // reset leaves no object; the foreign case then creates a scope structure, which is not the
      // profile's settings type.
      Record(c.profile).m_settingsObject.reset();
      if (foreign) {
        ASSERT_EQ(Record(c.profile).m_settingsObject.create(cSimScope::ser_id), 0);
      }
      // The policy case is told apart from the task case by its expected read position.
      const bool policy = c.read_line == 478;
      const Outcome read = RunOperation([&] { policy ? (void)ReadPolicy() : (void)ReadTask(); });
      EXPECT_EQ(std::pair(read.file, read.line), std::pair(std::string(converter_file), c.read_line));
      const Outcome applied =
          RunOperation([&] { policy ? ApplyPolicy(sim::Settings()) : ApplyTask(sim::OnDemandTaskSettings()); });
      EXPECT_EQ(std::pair(applied.file, applied.line), std::pair(std::string(converter_file), c.write_line));
    }
  }
}

}  // namespace
