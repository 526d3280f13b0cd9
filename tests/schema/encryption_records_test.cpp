// The encryption records as the catalogue writes them: names, fields, defaults, and the
// encryption task record whose disk encryption part no table lists.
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

namespace dsc = dremo_settings_compatibility;
using schema_test::Members;

// The encryption task record's serId. The task table lists it, and the main table does not.
constexpr uint32_t encryption_task_settings = 0xab8d0fc7;
// The serId of the record held as the task record's diskEncryption field.
// DiskEncryptionIsReachableOnlyThroughTheEncryptionTask checks that no table lists it.
constexpr uint32_t disk_encryption = 0xfc5597a2;
// The serId of the settings record nested as the disk encryption record's first field. The main
// table lists it exactly once.
constexpr uint32_t disk_encryption_settings = 0x3fbbaaad;

// The fixture gives each test its own counting allocator.
class EncryptionRecords : public ::testing::Test {
 protected:
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

TEST_F(EncryptionRecords, DefaultsAreThoseOfTheCatalogue) {
  // Each entry pairs a serId with the members whose defaults are not zero, false or empty. An
  // empty list means every member starts zeroed.
  const schema_test::RecordDefaults expected[] = {
      {disk_encryption_settings, {}},
      {0x1a6cf00b, {}},  // VarnholtFdeFixedDisksSettings
      {0x50a51be9, {}},  // FixedDiskDescriptor
      {0x9d8a117c, {}},  // PrebootSettings
      {0xed14774e, {}},  // AccountsGenerationSettings
      {0x4e817f00, {}},  // SpecificAccountsInclusionSettings
      {0xdbb53cbb, {}},  // PasswordPolicySettings
      {0x7d51ff48, {}},  // BitLockerFixedDisksSettings
      {0xc55331c5, {}},  // VarnholtFdeRemovableDisksSettings
      {0x89b538f5, {}},  // RemovableDiskEncryptionRule
      {0x81021fe5, {}},  // BitlockerProtection::Settings
      {0xd09fd7b4, {}},  // WipeData::Settings
      {0x294559f7, {}},  // WipeData::WipeScope
      {0x023dae9a,       // KeyboardAuthorization::Settings
       {{"enableVirtualKeyboard", true},
        {"usbDeviceAuthorizationMaxAttempts", 5},
        {"usbDeviceAuthorizationTimeout", 5},
        {"enableBarcodeAuthorization", true}}},
      {encryption_task_settings, {}},
      {disk_encryption, {}},  // isInstalled starts false
  };
  // HasDefaults checks one record per call. EXPECT rather than ASSERT lets every failing record be
  // reported in one run.
  for (const auto& e : expected) EXPECT_TRUE(schema_test::HasDefaults(e));
}

TEST_F(EncryptionRecords, DiskEncryptionIsReachableOnlyThroughTheEncryptionTask) {
  // Find returns null for a serId the task table does not list, so the ASSERT guards the
  // dereferences that follow.
  const qor::StructDescriptor* const task = schema::TaskTable().Find(encryption_task_settings);
  ASSERT_NE(task, nullptr);
  // The task table's descriptor carries the bare name "Settings", not the namespace-qualified form
  // the main-table records below carry.
  EXPECT_STREQ(task->name, "Settings");
  // This pins the record to row index 10 of the task table, so reordering the table's rows breaks
  // this check.
  EXPECT_EQ(schema::TaskTable().rows()[10].serId, encryption_task_settings);
  // The task record belongs to the task table alone. A second listing in the main table would be a
  // duplicate registration.
  EXPECT_EQ(schema::MainTable().Find(encryption_task_settings), nullptr);

  // The wrapper has no row in any of the three tables. The test reaches its descriptor only
  // through the task record's field.
  for (const schema::DescriptorTable* table : {&schema::TaskTable(), &schema::MainTable(), &schema::StatisticsTable()}) {
    EXPECT_EQ(table->Find(disk_encryption), nullptr);
  }

  // The task record holds the wrapper by value as its first field. That field's code is the
  // wrapper's serId.
  const qor::FieldDescriptor& held = task->fields[0];
  EXPECT_STREQ(held.name, "diskEncryption");
  EXPECT_EQ(held.code, disk_encryption);
  EXPECT_EQ(held.flags, qor::field_flags::nested_structure);
  // nested() exposes a slot that points at the descriptor pointer. Dereferencing it yields the
  // wrapper's descriptor, which the ASSERT requires to be set.
  const qor::StructDescriptor* const wrapper = *held.nested()->slot;
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->serId, disk_encryption);
  EXPECT_STREQ(wrapper->name, "DiskEncryption");
  // The wrapper has exactly two fields, in this order: the settings record, then a boolean.
  EXPECT_EQ(schema_test::FieldNames(disk_encryption), (std::vector<std::string_view>{"settings", "isInstalled"}));
  EXPECT_EQ(wrapper->fields[0].code, disk_encryption_settings);
  EXPECT_EQ(wrapper->fields[1].code, qor::type_codes::boolean);
}

TEST_F(EncryptionRecords, AreRegisteredOnceInTheMainTable) {
  const struct {
    const char* prefix;
    size_t count;
  } groups[] = {
      {"dremo_settings_compatibility__orvo__DiskEncryption__", 10},
      {"dremo_settings_compatibility__orvo__BitlockerProtection__", 1},
      {"dremo_settings_compatibility__orvo__WipeData__", 2},
      {"dremo_settings_compatibility__orvo__KeyboardAuthorization__", 1},
      {"dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DiskEncryption::", 11},
      {"dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::DiskEncryption::", 2},
      {"dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::BitlockerProtection::", 1},
      {"dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::WipeData::", 2},
      {"dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::WipeData::", 1},
  };
  for (const auto& g : groups) EXPECT_EQ(schema_test::SerIdsNamed(g.prefix).size(), g.count) << g.prefix;

  for (const uint32_t serId : {0x3fbbaaadu, 0x81021fe5u, 0xd09fd7b4u, 0x023dae9au, 0x89b538f5u}) {
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId));
  }
}

TEST_F(EncryptionRecords, CarryTheirNamesAndFields) {
  const schema_test::RecordName names[] = {
      {disk_encryption_settings, "dremo_settings_compatibility__orvo__DiskEncryption__Settings"},
      {0x7d51ff48, "dremo_settings_compatibility__orvo__DiskEncryption__BitLockerFixedDisksSettings"},
      {0x023dae9a, "dremo_settings_compatibility__orvo__KeyboardAuthorization__Settings"},
      {0x9d79fa99,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::WipeData::"
       "WellKnownObject>>"},
      {0x65110e0b,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DiskEncryption::"
       "EncryptionTechnology>"},
      {0xfca4c8f1, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::DiskEncryption::PrebootSettings>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(names));

  using Names = std::vector<std::string_view>;
  EXPECT_EQ(schema_test::FieldNames(disk_encryption_settings),
            (Names{"fixedDisksEncryptionTechnology", "varnholtFdeFixedDisksSettings", "bitlockerFixedDisksSettings",
                   "varnholtFdeRemovableDisksSettings"}));
  EXPECT_EQ(schema_test::FieldNames(0x81021fe5),
            (Names{"mode", "rebootCount", "disableProtectionUntil", "disableProtectionUntilTime"}));

  // The well-known objects are a list of enumeration values, held as 32-bit values; the
  // time until which protection stays off is a time value.
  const qor::FieldDescriptor& well_knowns = schema_test::Find(0x9d79fa99)->fields[0];
  EXPECT_EQ(well_knowns.code, qor::type_codes::uint32);
  EXPECT_EQ(well_knowns.flags, qor::field_flags::vector);
  EXPECT_EQ(schema_test::Find(0x81021fe5)->fields[3].code, 0x1ccfc1b6u);
  EXPECT_EQ(schema_test::Find(0x1ccfc1b6)->fields[0].code, qor::type_codes::datetime);
}

}  // namespace
