/*
 * Tests the setup product information that the hallmark module creates through
 * CreateSetupProductInfo, whose numbered values are copied into caller buffers sized in char16_t
 * units. The SetupInfo fixture creates one instance per test; its TearDown deletes the instance
 * and clears DataFolder. Tests cover the record's fields, which field each id maps to, rejected
 * ids and buffers, the terminator rule, and the startup switch read from the registry. They also
 * cover file paths built from the data folder, environment expansion, and the answers given when
 * the record library fails to load or its entry point cannot be resolved.
 */
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "hallmark_module.h"

namespace {

using namespace hallmark_test;

// The general failure result that GetValue gives while the library instance cannot be built.
constexpr uint32_t e_fail = 0x80004005;

class SetupInfo : public HallmarkModule {
 protected:
  void SetUp() override {
    HallmarkModule::SetUp();
    // ASSERT in SetUp stops the test unless creation returns zero and a non-null instance.
    ASSERT_EQ(exported<CreateSetupProductInfo_fn>("CreateSetupProductInfo")(&info_), 0u);
    ASSERT_NE(info_, nullptr);
  }
  void TearDown() override {
    // info_ stays null if creation failed, so Delete runs only on a real instance.
    if (info_) info_->Delete();
    // Tests may set DataFolder in the process environment; removing it keeps later tests from
    // seeing it.
    unsetenv("DataFolder");
    HallmarkModule::TearDown();
  }

  // A value read with room for 512 units; `text` receives what the buffer holds.
  uint32_t value(uint32_t id, std::u16string& text, uint32_t count = 512) {
    // The '#' fill shows what GetValue wrote: an untouched buffer reads back as 512 '#', so every
    // empty answer in these tests means a terminator was written at the start. count may be
    // smaller than 512 to act as a shorter buffer.
    std::u16string buffer(512, u'#');
    const uint32_t result = info_->GetValue(id, buffer.data(), count);
    text = buffer.c_str();
    return result;
  }
  std::u16string value(uint32_t id) {
    std::u16string text;
    // Helper for the success path: any non-zero result fails the test.
    EXPECT_EQ(value(id, text), 0u) << "id " << id;
    return text;
  }

  ISetupProductInfo* info_ = nullptr;
};

TEST_F(SetupInfo, AnswersTheFieldsOfTheLibraryRecord) {
  // Only product_type is set; the other texts come from the built-in record.
  set_environment(u"ProductType", u"server");
  const std::pair<uint32_t, std::u16string> expected[] = {
      {setup_value::product_registry_path, default_product_path},
      {setup_value::product_type, u"server"},
      {setup_value::prefixed_instance_id, u"TVX.SELV.4.0"},
      {setup_value::rpc_interface_text, u"3A7C51E2-940B-4F6D-A138-5C2E97D046B3"},
      {setup_value::executable, u"tvx.exe"},
      {setup_value::ui_executable, u"tvxui.exe"},
      {setup_value::service_executable, u"tvx.exe"},
      {setup_value::instance_id, u"SELV.4.0"},
      {setup_value::identity_text, u"8F14C2A6-3B9D-4E71-B05A-62D8E9F3107C"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(value(id), text) << "id " << id;
}

// The built-in record gives several fields one text; a record library whose every field holds
// its own index shows which field each id answers.
class SetupInfoOfARecordLibrary : public SetupInfo {
 protected:
  void SetUp() override {
    // The module name and the copied record library must be in place before SetupInfo::SetUp loads
    // the module.
    module_file = "hallmark_setup.so";
    std::filesystem::copy_file(HALLMARK_RECORD_LIBRARY, folder / "hallmark.so");
    SetupInfo::SetUp();
  }
};

TEST_F(SetupInfoOfARecordLibrary, EachIdAnswersItsOwnField) {
  // The registry path joins fields 2 and 8 with a backslash, and the instance id is field 8 alone.
  const std::pair<uint32_t, std::u16string> expected[] = {
      {setup_value::product_registry_path, u"field 2\\field 8"},
      {setup_value::prefixed_instance_id, u"field 10"},
      {setup_value::rpc_interface_text, u"field 32"},
      {setup_value::executable, u"field 30"},
      {setup_value::ui_executable, u"field 26"},
      {setup_value::service_executable, u"field 23"},
      {setup_value::instance_id, u"field 8"},
      {setup_value::identity_text, u"field 19"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(value(id), text) << "id " << id;
}

TEST_F(SetupInfo, RejectsUnknownIdsAndBadBuffersWithAnEmptyAnswer) {
  // Ids outside the supported set, including 0 and the largest value, all give 87 with an emptied
  // text.
  for (uint32_t id : {0u, 1u, 4u, 9u, 11u, 12u, 17u, 0xFFFFFFFFu}) {
    std::u16string text;
    EXPECT_EQ(value(id, text), 87u) << id;
    EXPECT_EQ(text, u"") << id;
  }
  char16_t buffer[4] = u"###";
  // A null buffer or zero count gives 87 too; with count 0 the buffer is not written at all.
  EXPECT_EQ(info_->GetValue(setup_value::instance_id, nullptr, 10), 87u);
  EXPECT_EQ(info_->GetValue(setup_value::instance_id, buffer, 0), 87u);
  EXPECT_EQ(buffer[0], u'#');
}

TEST_F(SetupInfo, NeedsRoomForTheTerminator) {
  const std::u16string path = default_product_path;
  std::u16string text;
  // A count equal to the length leaves no room for the terminator: 122 with an emptied text, while
  // one unit more succeeds.
  EXPECT_EQ(value(setup_value::product_registry_path, text, static_cast<uint32_t>(path.size())), 122u);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(value(setup_value::product_registry_path, text, static_cast<uint32_t>(path.size() + 1)), 0u);
  EXPECT_EQ(text, path);
}

TEST_F(SetupInfo, TellsWhetherTheProductRunsAtSystemStartup) {
  // The switch is read from the settings key under the product registry path.
  const std::u16string settings = std::u16string(default_product_path) + u"\\settings";
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"1") << "no settings key";
  // Only a DWORD of 0 yields "0"; a missing key, a non-zero DWORD or a string value yields "1".
  hostenv::win32::registry_set_dword(HKEY_LOCAL_MACHINE, settings, u"RunAtSystemStartup", 0);
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"0");
  hostenv::win32::registry_set_dword(HKEY_LOCAL_MACHINE, settings, u"RunAtSystemStartup", 5);
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"1");
  hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, settings, u"RunAtSystemStartup", u"0");
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"1") << "not a number";
  // Every key opened by the reads has been closed again.
  EXPECT_EQ(hostenv::win32::registry_open_handles(), 0u);
}

TEST_F(SetupInfo, ReadsTheStartupSwitchUnderTheMachineRootWhateverTheRecordNames) {
  // The record names the current-user root, yet only the machine root's value is read: the user's
  // 0 is ignored, and the machine's 0 is seen.
  write_ini("[verProduct]\nproductRegistryPath=Software\\P\nproductRegistryRootKey=HKEY_CURRENT_USER\n");
  hostenv::win32::registry_set_dword(HKEY_CURRENT_USER, u"Software\\P\\settings", u"RunAtSystemStartup", 0);
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"1");
  hostenv::win32::registry_set_dword(HKEY_LOCAL_MACHINE, u"Software\\P\\settings", u"RunAtSystemStartup", 0);
  EXPECT_EQ(value(setup_value::run_at_system_startup), u"0");
  EXPECT_EQ(value(setup_value::product_registry_path), u"Software\\P");
}

TEST_F(SetupInfo, PlacesTheExportedSettingsFileInTheDataFolder) {
  // With no data folder, the bare file name comes back.
  EXPECT_EQ(value(setup_value::exported_settings_file), u"settings_exported.cfg");
  // The process variable is used as given, trailing slash included.
  setenv("DataFolder", "/var/data/", 1);
  EXPECT_EQ(value(setup_value::exported_settings_file), u"/var/data/settings_exported.cfg");
  // This value wins while the process variable is still set, and a separator is added when the
  // folder lacks one.
  set_environment(u"DataFolder", u"C:\\Data");
  EXPECT_EQ(value(setup_value::exported_settings_file), u"C:\\Data\\settings_exported.cfg");
}

TEST_F(SetupInfo, AnswersEnvironmentValuesByNameOrText) {
  set_environment(u"DataFolder", u"C:\\Data\\");
  char16_t buffer[32];
  EXPECT_EQ(info_->GetEnvironmentValue(u"DataFolder", buffer, 32), 0u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Data\\");
  // %name% is expanded inside text, and the folder's trailing backslash is not doubled.
  EXPECT_EQ(info_->GetEnvironmentValue(u"%DataFolder%\\log", buffer, 32), 0u);
  EXPECT_EQ(std::u16string(buffer), u"C:\\Data\\log");
  // The expansion is 11 units, so count 11 fails with an emptied buffer, and 12 fits the
  // terminator.
  EXPECT_EQ(info_->GetEnvironmentValue(u"%DataFolder%\\log", buffer, 11), 122u);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(info_->GetEnvironmentValue(u"%DataFolder%\\log", buffer, 12), 0u);
  EXPECT_EQ(info_->GetEnvironmentValue(u"", buffer, 32), 87u);
  EXPECT_EQ(info_->GetEnvironmentValue(nullptr, buffer, 32), 87u);
  EXPECT_EQ(info_->GetEnvironmentValue(u"DataFolder", nullptr, 32), 87u);
  EXPECT_EQ(info_->GetEnvironmentValue(u"DataFolder", buffer, 0), 87u);
}

TEST_F(SetupInfo, KeepsTheDefaultsWhenTheLibraryDoesNotLoad) {
  // When LoadLibraryW fails, defaults remain: the registry path stops at the root, and the
  // instance id is empty.
  hostenv::win32::fail_calls("LoadLibraryW", ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(value(setup_value::product_registry_path), u"Software\\VarnholtLab\\protected\\");
  EXPECT_EQ(value(setup_value::instance_id), u"");
}

TEST_F(SetupInfo, FailsWhileTheLibraryInstanceCannotBeBuiltThenRecovers) {
  // The build fails while GetProcAddress fails; the next request succeeds, so the failure is not
  // kept.
  hostenv::win32::fail_calls("GetProcAddress", ERROR_PROC_NOT_FOUND);
  std::u16string text;
  EXPECT_EQ(value(setup_value::instance_id, text), e_fail);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(value(setup_value::instance_id), u"SELV.4.0");
}

TEST_F(SetupInfo, IsCreatedUnderThreeNamesByOneEntryPoint) {
  // All three exported names resolve to one function address.
  const auto create = exported<CreateSetupProductInfo_fn>("CreateSetupProductInfo");
  for (const char* name : {"CreateSetupProductInfo2", "CreateSetupProductInfo3"}) {
    const auto other = exported<CreateSetupProductInfo_fn>(name);
    EXPECT_EQ(other, create) << name;
    ISetupProductInfo* info = nullptr;
    ASSERT_EQ(other(&info), 0u);
    std::u16string buffer(64, u'\0');
    EXPECT_EQ(info->GetValue(setup_value::instance_id, buffer.data(), 64), 0u);
    info->Reserved();
    info->Delete();
  }
}

}  // namespace
