/*
 * Tests the converter that reads and applies the encryption task's settings, whose disk encryption
 * part counts as installed only when the store holds a "DiskEncryption" profile with disk
 * encryption settings. The fixture always creates the "Encryption" task profile. AddDiskEncryption
 * adds the disk encryption profile with a few members moved off their defaults. Read and Apply
 * call the converter's static entry points against the fixture's store, and store_.written lists
 * the profiles fetched for writing. The tests cover the per-field mapping through the shared
 * disk_encryption_rows table, the behaviour with and without the profile, the order of the
 * dependent profiles, and the manager dispatch and task round trip.
 */
#include "converters/encryption_task_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/disk_encryption_settings_converter.h"
#include "disk_encryption_rows.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace de = dsc::orvo::DiskEncryption;
using Converter = dsc::orvo::EncryptionTaskSettingsConverter;

// Identifier under which the task structure is held and dispatched; the tests only pass it
// through.
constexpr uint32_t settings_id = 0xab8d0fc7;

// Copies the bytes so a profile name or type can be compared with a std::string literal.
std::string Name(const qor::string8_t& text) { return std::string(text.data(), text.size()); }

class EncryptionTaskConverter : public SettingsRoundTripTest {
 protected:
  // Indexing the profiles by name adds the task profile, so every test starts with "Encryption"
  // present and only "DiskEncryption" missing.
  EncryptionTaskConverter() { store_.profiles["Encryption"]; }

  cDiskEncryptionSettings& AddDiskEncryption() {
    cTmProfileSettings& record = store_.profiles["DiskEncryption"].m_settings;
    // create returns 0 on success; the product object is only dereferenced below on that
    // assumption.
    EXPECT_EQ(record.m_settingsObject.create(cDiskEncryptionSettings::ser_id), 0);
    auto& product = *static_cast<cDiskEncryptionSettings*>(record.m_settingsObject.get());
    // Technology 1 and one removable disk rule are what the read tests expect to show through, and
    // what a later Apply is seen to overwrite (technology to 2, rules emptied).
    product.m_technology = 1;
    product.m_bitLocker.m_authenticationMode = 2;
    cFdeRemovableDiskRule* rule = product.m_removableDisks.m_rules.append();
    EXPECT_NE(rule, nullptr);
    // If append fails the EXPECT reports it and the rule is left alone, so the helper still
    // returns the product.
    if (rule != nullptr) rule->m_idType = 2;
    return product;
  }

  // The task's settings as JSON, for comparing whole structures.
  std::string TaskJson(const dsc::EncryptionTaskSettings& settings) { return Json(Holding(settings_id, settings)); }

  dsc::EncryptionTaskSettings Read() { return Converter::GetSettings(converter_, store_); }
  void Apply(const dsc::EncryptionTaskSettings& settings) { Converter::ApplySettings(converter_, settings, store_); }

  // The disk encryption rows inside the task's structure, against a product without the
  // rules and modes that AddDiskEncryption sets.
  DistinctFieldTable<dsc::EncryptionTaskSettings> Fields(cDiskEncryptionSettings& product) {
    DistinctFieldTable<dsc::EncryptionTaskSettings> table;
    // The accessor tells the shared rows where the disk encryption settings sit inside the task
    // structure, so the same rows serve any structure that embeds them.
    disk_encryption_rows::Add(table, [](auto& s) -> auto& { return s.diskEncryption.settings; }, product);
    return table;
  }

  // Built from the host's services, as the standalone disk encryption converter in the tests below
  // is.
  Converter converter_{host_.services()};
};

TEST_F(EncryptionTaskConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  cDiskEncryptionSettings& product = AddDiskEncryption();
  disk_encryption_rows::StartOtherwise(product);
  const auto table = Fields(product);
  dsc::EncryptionTaskSettings in;
  // Without isInstalled the converter writes nothing at all, so the table's values would never
  // reach the product.
  in.diskEncryption.isInstalled = true;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

TEST_F(EncryptionTaskConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  cDiskEncryptionSettings& product = AddDiskEncryption();
  // The table describes a product without the rule AddDiskEncryption appended, so it is removed
  // before the table fills the product members.
  product.m_removableDisks.m_rules.clear();
  const auto table = Fields(product);
  table.FillProduct();
  const dsc::EncryptionTaskSettings read = Read();
  EXPECT_TRUE(read.diskEncryption.isInstalled);
  table.ExpectRead(read);
}

TEST_F(EncryptionTaskConverter, WithoutTheDiskEncryptionProfileTheDefaultsAreNotInstalled) {
  const dsc::EncryptionTaskSettings read = Read();
  EXPECT_FALSE(read.diskEncryption.isInstalled);
  // With no disk encryption profile the read is a default-constructed structure, field for field,
  // and reading fetches nothing for writing.
  EXPECT_EQ(TaskJson(read), TaskJson(dsc::EncryptionTaskSettings()));
  EXPECT_TRUE(store_.written.empty());
}

TEST_F(EncryptionTaskConverter, WithTheProfileTheDiskEncryptionSettingsAreInstalled) {
  AddDiskEncryption();
  const dsc::EncryptionTaskSettings read = Read();
  EXPECT_TRUE(read.diskEncryption.isInstalled);
  dsc::orvo::DiskEncryptionSettingsConverter diskEncryption(host_.services());
  dsc::EncryptionTaskSettings expected;
  // The expected part is produced by the disk encryption converter itself on the same store, so
  // this checks that the task converter embeds exactly that result.
  expected.diskEncryption.settings = dsc::orvo::DiskEncryptionSettingsConverter::GetSettingsThunk(diskEncryption, store_);
  expected.diskEncryption.isInstalled = true;
  EXPECT_EQ(TaskJson(read), TaskJson(expected));
  EXPECT_EQ(static_cast<uint32_t>(read.diskEncryption.settings.fixedDisksEncryptionTechnology.QXPOLV_Val), 1u);
  EXPECT_EQ(read.diskEncryption.settings.varnholtFdeRemovableDisksSettings.specificRules.QXPOLV_Val.size(), 1u);
  EXPECT_TRUE(store_.written.empty());
}

TEST_F(EncryptionTaskConverter, OnlyAnInstalledComponentWithItsProfileIsWritten) {
  dsc::EncryptionTaskSettings settings;
  settings.diskEncryption.settings.fixedDisksEncryptionTechnology.QXPOLV_Val = 2;
  settings.diskEncryption.isInstalled = true;
  Apply(settings);
  // The first of three steps: installed but no profile, then profile but not installed, then both;
  // only the last writes.
  EXPECT_TRUE(store_.written.empty()) << "no profile, nothing fetched for writing";

  cDiskEncryptionSettings& product = AddDiskEncryption();
  settings.diskEncryption.isInstalled = false;
  Apply(settings);
  EXPECT_TRUE(store_.written.empty());
  EXPECT_EQ(product.m_technology, 1u);

  settings.diskEncryption.isInstalled = true;
  Apply(settings);
  EXPECT_EQ(store_.written, std::vector<std::string>{"DiskEncryption"});
  EXPECT_EQ(product.m_technology, 2u);
  // The applied settings carry no removable disk rules, so the rule AddDiskEncryption appended is
  // replaced by an empty list.
  EXPECT_TRUE(product.m_removableDisks.m_rules.empty());
}

TEST_F(EncryptionTaskConverter, TheTaskProfileComesBeforeTheDiskEncryptionProfile) {
  const std::vector<dsc::ProfileInfo> profiles = Converter::GetDependentProfiles();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(Name(profiles[0].name), "Encryption");
  EXPECT_EQ(Name(profiles[0].type), "encryption");
  EXPECT_EQ(Name(profiles[1].name), "DiskEncryption");
  EXPECT_EQ(Name(profiles[1].type), "fde");
  for (const dsc::ProfileInfo& profile : profiles) {
    EXPECT_TRUE(profile.required);
    EXPECT_FALSE(profile.installed);
  }
  // An empty list of profiles counts as present; with both listed, the task profile from the
  // constructor is not enough until the disk encryption profile is added.
  EXPECT_TRUE(Converter::AreProfilesPresent({}, store_));
  EXPECT_FALSE(Converter::AreProfilesPresent(profiles, store_));
  AddDiskEncryption();
  EXPECT_TRUE(Converter::AreProfilesPresent(profiles, store_));
}

TEST_F(EncryptionTaskConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  AddDiskEncryption();
  dsc::EncryptionTaskSettings settings;
  settings.diskEncryption.isInstalled = true;
  de::Settings& disk = settings.diskEncryption.settings;
  // The braces give value, mandatory and locked bits, varied from field to field so a field
  // picking up another's bits would change the JSON.
  disk.fixedDisksEncryptionTechnology = {2, true, false};
  disk.varnholtFdeFixedDisksSettings.prebootSettings.logonText = {u"Hello", false, true};
  disk.bitlockerFixedDisksSettings.minimumPinLength = {8, true, true};
  disk.varnholtFdeRemovableDisksSettings.encryptionMode = {0, true, false};
  const qor::any_struct_t applied = Holding(settings_id, settings);

  dsc::SettingsManager manager = RealManager(2);
  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(Name(profiles[0].name), "Encryption");
  // The manager returns the task profile first, as GetDependentProfiles orders them, and reads
  // back the structure it applied.
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));

  // New flags before the second route, so the task round trip is not just repeating the manager's
  // result.
  disk.bitlockerFixedDisksSettings.minimumPinLength = {12, false, true};
  const qor::any_struct_t task = Holding(settings_id, settings);
  EXPECT_EQ(Json(TaskRoundTrip(task, "Encryption", "encryption")), Json(task));
}

}  // namespace
