// The device control records as the catalogue writes them: names, fields, defaults and deep
// copies of populated settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dc = dremo_settings_compatibility::orvo::DeviceControl;
using schema_test::Members;

// Each test gets its own counting allocator. As a fixture member it is destroyed after the test
// body's Instances, which use it through allocator_.get().
class DeviceControlRecords : public ::testing::Test {
 protected:
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

// Every structure of the part with the members its default construction leaves non-zero; all
// others are false, 0 or empty, and no policy value starts mandatory or locked.
TEST_F(DeviceControlRecords, DefaultsAreThoseOfTheCatalogue) {
  // The trailing comments name each structure. FileOperations' write default reaches Settings
  // through two levels of dotted path.
  const schema_test::RecordDefaults expected[] = {
      {0x89b34538, {{"fileOperationsMonitoringSettings.fileOperations.write", true}}},  // Settings
      {0xf4e0c9d5, {}},                                                                   // BusAccessRule
      {0x581f19e2, {{"allowITunesAccess", true}}},                                      // DeviceAccessRule
      {0x391a97bf, {}},                                                                   // Attribute
      {0xe3c0f41f, {}},                                                                   // Principal
      {0xb9e497fd, {{"allowAdbAccess", true}}},                                         // AllowedOperations
      {0xf3bbc715, {{"enabled", true}}},                                                // TrustedDevice
      {0xe9d063f1, {}},                                                                   // WirelessSettings
      {0x314c92a4, {}},                                                                   // TrustedWirelessNetwork
      {0x36cef406, {}},                                                                   // Schedule
      {0x79f4da06, {{"fileOperations.write", true}}},  // FileOperationsMonitoringSettings
      {0x0f2277a4, {{"write", true}}},                 // FileOperations
      {0x23028ebd, {}},                                  // FileFormatFilter
      {0x533ab2fb, {}},                                  // AntiBridgingSettings
      {0x48ac8a1c, {}},                                  // AntiBridgingRule
      {0xcc260ad5, {}},                                  // AntiBridgingExclusion
      {0x19dc0c8e, {}},                                  // ExtendedBluetoothSettings
      {0x1e379416, {}},                                  // HidSettings
      {0xbd30320c, {}},                                  // MtdSettings
      {0x02ca7e1d,                                       // DeviceControlInventory::Settings
       {{"rulesAddingStrategy", 2}, {"collectInfoAboutOfflineDevices", true}, {"useHostInfoInFileName", true}}},
  };
  // The 20 rows cover all 19 DeviceControl records counted below, plus the single
  // DeviceControlInventory record.
  for (const auto& e : expected) EXPECT_TRUE(schema_test::HasDefaults(e));
}

TEST_F(DeviceControlRecords, AreRegisteredOnceInTheMainTable) {
  EXPECT_EQ(schema_test::RecordsOf("DeviceControl").size(), 19u);
  EXPECT_EQ(schema_test::RecordsOf("DeviceControlInventory").size(), 1u);
  // The number of DeviceControl policy value wrappers is pinned, so adding a field with a new
  // wrapped type changes it.
  EXPECT_EQ(schema_test::PolicyValuesOf("DeviceControl").size(), 26u);
  for (const uint32_t serId : schema_test::SerIdsNamed("dremo_settings_compatibility__orvo__DeviceControl")) {
    // The descriptor's name serves as the failure message.
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId)) << schema_test::DescriptorOf(serId).name;
  }
}

TEST_F(DeviceControlRecords, CarryTheirNamesAndFields) {
  const schema_test::RecordName names[] = {
      {0x89b34538, "dremo_settings_compatibility__orvo__DeviceControl__Settings"},
      {0x02ca7e1d, "dremo_settings_compatibility__orvo__DeviceControlInventory__Settings"},
      {0xb9e497fd, "dremo_settings_compatibility__orvo__DeviceControl__AllowedOperations"},
      {0x6bfd0ca3,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::DeviceControl::"
       "DeviceAccessRule>>"},
      {0xe6835a38, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DeviceControl::BusType>"},
      {0x06026f5a,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DeviceControlInventory::"
       "RulesAddingStrategy>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(names));

  using Names = std::vector<std::string_view>;
  // The order follows descriptor rows. With "enabled" at index 0, index 2 is deviceAccessRules and
  // index 4 is wirelessSettings, which the raw row checks below depend on.
  EXPECT_EQ(schema_test::FieldNames(0x89b34538),
            (Names{"enabled", "busAccessRules", "deviceAccessRules", "trustedDevices", "wirelessSettings", "schedules",
                   "blockMsg", "complaintAddress", "complaintSubject", "complaintMsg", "allowRequestAccess",
                   "fileOperationsMonitoringSettings", "antiBridgingSettings", "extendedBluetoothSettings", "notifyOnly",
                   "hidSettings", "mtdSettings"}));
  EXPECT_EQ(schema_test::FieldNames(0xf3bbc715),
            (Names{"enabled", "deviceType", "friendlyName", "hardwareId", "parentHardwareId", "comment", "principals",
                   "useVidMask", "vid", "usePidMask", "pid", "instanceId", "useInstanceIdMask", "instanceIdMask"}));

  // Enumerations travel as 32-bit values, lists of rules as vectors of their structure.
  const qor::FieldDescriptor* settings = schema_test::Find(0x89b34538)->fields;
  EXPECT_EQ(settings[2].code, 0x6bfd0ca3u);
  // wirelessSettings is held by value as a nested structure, not wrapped in a policy value.
  EXPECT_EQ(settings[4].code, 0xe9d063f1u);
  EXPECT_EQ(settings[4].flags, qor::field_flags::nested_structure);
  // The enumeration's policy value holds a plain 32-bit unsigned row.
  EXPECT_EQ(schema_test::Find(0xe6835a38)->fields[0].code, qor::type_codes::uint32);
  // The vector wrapper's value row is a vector of structures whose code is DeviceAccessRule's
  // serId.
  EXPECT_EQ(schema_test::Find(0x6bfd0ca3)->fields[0].code, 0x581f19e2u);
  EXPECT_EQ(schema_test::Find(0x6bfd0ca3)->fields[0].flags, qor::field_flags::vector_of_structures);
}

// Builds a principal with a fixed 12-byte sid, type 1 and access rights 2. Only the login varies,
// so copies from different places stay distinguishable.
dc::Principal principal(const char16_t* login) {
  dc::Principal p;
  p.sid = qor::blob_t{1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0};
  p.type = 1;
  p.login = login;
  p.accessRights = 2;
  return p;
}

// Makes every list non-empty, nests vectors several levels deep and uses long strings. The copy
// test then has many storage blocks to compare; at least 20 are asserted.
dc::Settings populated_settings() {
  dc::Settings settings;
  // The three values follow the row order the PolicyValue descriptors list: value, QXPOLV_Mnd,
  // QXPOLV_ValLck. So enabled is true, mandatory and not locked.
  settings.enabled = {true, true, false};
  settings.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{3, 1});

  dc::AllowedOperations operations;
  operations.enabled = true;
  // 7 matches the id of the schedule added below.
  operations.scheduleId = 7;
  operations.allowRead = true;
  dc::Attribute attribute;
  attribute.principals.push_back(principal(u"DOMAIN\\reader-with-a-long-login-name"));
  attribute.allowedOperations.push_back(operations);
  attribute.rulePriority = 4;
  dc::DeviceAccessRule rule;
  rule.deviceType = 2;
  rule.attributes.push_back(attribute);
  settings.deviceAccessRules.QXPOLV_Val.push_back(rule);
  // The same rule is placed in a second list, so a correct copy must duplicate it twice with
  // separate storage.
  settings.hidSettings.hidAccessRules.QXPOLV_Val.push_back(rule);

  dc::TrustedDevice device;
  device.friendlyName = u"A removable drive with a long friendly name";
  device.hardwareId = u"USBSTOR\\DISK&VEN_ACME&PROD_STICK&REV_1.00";
  device.principals.push_back(principal(u"DOMAIN\\owner-of-the-trusted-device"));
  settings.trustedDevices.QXPOLV_Val.push_back(device);
  // The trusted device likewise appears in two lists.
  settings.mtdSettings.trustedMtd.QXPOLV_Val.push_back(device);

  dc::Schedule schedule;
  schedule.id = 7;
  schedule.name = u"Working hours of the whole week";
  schedule.data = qor::blob_t{0xff, 0x00, 0xff, 0x00};
  settings.schedules.QXPOLV_Val.push_back(schedule);

  settings.wirelessSettings.trustedNetworks.QXPOLV_Val.push_back(
      dc::TrustedWirelessNetwork{u"office-network-with-a-long-ssid", 1, 2, u"main office"});
  settings.antiBridgingSettings.exclusions.QXPOLV_Val.push_back(
      dc::AntiBridgingExclusion{u"PCI\\VEN_8086&DEV_1234", u"docking station"});
  settings.fileOperationsMonitoringSettings.principals.QXPOLV_Val.push_back(principal(u"DOMAIN\\audited-user"));
  settings.blockMsg.QXPOLV_Val = u"Access to this device is blocked by the administrator";
  return settings;
}

::testing::AssertionResult shares_no_storage(const std::set<const void*>& a, const std::set<const void*>& b) {
  // Fails at the first block pointer present in both sets.
  for (const void* block : a) {
    if (b.count(block) != 0) return ::testing::AssertionFailure() << "a block is shared";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(DeviceControlRecords, CopiesOfPopulatedSettingsShareNoStorage) {
  const dc::Settings source = populated_settings();
  const qor::StructDescriptor* const descriptor = schema_test::Find(0x89b34538);
  const std::set<const void*> source_storage = schema_test::Storage(descriptor, &source);
  // Requiring many blocks keeps the check below meaningful. With an empty source set,
  // shares_no_storage would succeed without comparing anything.
  ASSERT_GE(source_storage.size(), 20u);

  // Passing the source makes Instance copy-construct through the descriptor, allocating from the
  // counting allocator.
  const schema_test::Instance constructed(0x89b34538, allocator_.get(), &source);
  EXPECT_TRUE(schema_test::Equal(descriptor, &source, constructed.get()));
  EXPECT_TRUE(shares_no_storage(source_storage, schema_test::Storage(descriptor, constructed.get())));

  // Without a source the instance starts default-constructed. CopyAssign then has to overwrite
  // existing members, which exercises assignment rather than construction.
  const schema_test::Instance assigned(0x89b34538, allocator_.get());
  descriptor->typeOps->CopyAssign(&source, assigned.get());
  EXPECT_TRUE(schema_test::Equal(descriptor, &source, assigned.get()));
  EXPECT_TRUE(shares_no_storage(source_storage, schema_test::Storage(descriptor, assigned.get())));
  // The copy must leave non-zero exactly the members the source has, flags included.
  EXPECT_EQ(schema_test::NonZeroMembers(descriptor, assigned.get()), schema_test::NonZeroMembers(descriptor, &source));
  // The typed view reaches a string four levels deep, checking the copied contents directly.
  EXPECT_EQ(assigned.as<dc::Settings>().deviceAccessRules.QXPOLV_Val[0].attributes[0].principals[0].login,
            u"DOMAIN\\reader-with-a-long-login-name");
}

}  // namespace
