// What the task converters share: a profile without component settings, or with settings of
// another kind, fails each direction at the converter's own source line before anything is
// written.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "hostenv/win32_controls.h"
#include "converters/dremo_server_binding_settings_converter.h"
#include "converters/integrity_check_settings_converter.h"
#include "converters/inventory_scan_settings_converter.h"
#include "converters/oval_scan_settings_converter.h"
#include "converters/rollback_update_settings_converter.h"
#include "converters/updater_settings_converter.h"
#include "qorhost/oval_service.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;

// One converter's expectations: the profile it uses, the source file its checks are in, and the
// line each direction must fail at when the settings object is absent or of another kind.
struct FrameCase {
  const char* profile;
  const char* file;
  // The read's failure line with no settings object; the foreign field below is the line when the
  // profile holds wipe settings. In the table only the updater gives different lines for the two
  // cases.
  int32_t readMissing;
  int32_t readForeign;
  int32_t writeMissing;
  int32_t writeForeign;
  // The read and the write of a default structure through the converter's binding.
  std::function<void(qor::IServiceLocator*, dsc::IProfileSettingsAccess&)> read;
  std::function<void(qor::IServiceLocator*, dsc::IProfileSettingsAccess&)> write;
};

// Builds a case for the converter bound to Id. The lambdas capture nothing, so five cases of
// different converters fit in one table.
template <uint32_t Id>
FrameCase Case(const char* profile, const char* file, int32_t readMissing, int32_t readForeign, int32_t writeMissing,
               int32_t writeForeign) {
  using Binding = dsc::ConverterFor<Id>;
  return {profile,
          file,
          readMissing,
          readForeign,
          writeMissing,
          writeForeign,
          [](qor::IServiceLocator* locator, dsc::IProfileSettingsAccess& access) {
            auto converter = Binding::Make(locator);
            Binding::Read(converter, access);
          },
          [](qor::IServiceLocator* locator, dsc::IProfileSettingsAccess& access) {
            auto converter = Binding::Make(locator);
            // The decltype operand is unevaluated, so no read runs here. Apply gets a
            // value-initialized object of the type Read returns.
            Binding::Apply(converter, decltype(Binding::Read(converter, access))(), access);
          }};
}

class TaskConverterFrame : public SettingsRoundTripTest {};

TEST_F(TaskConverterFrame, MissingOrForeignSettingsFailEachDirectionAtTheConvertersLine) {
  const std::string updater = ConvertersFile("updater_settings_converter");
  const std::string binding = ConvertersFile("dremo_server_binding_settings_converter");
  const std::string rollback = ConvertersFile("rollback_update_settings_converter");
  const std::string inventory = ConvertersFile("inventory_scan_settings_converter");
  const std::string oval = ConvertersFile("oval_scan_settings_converter");
  // The OVAL scan converter is built over the host's OVAL service.
  const auto ovalService = qorhost::Ref<qorhost::OvalService>::make();
  // Registered before any case runs, because the converters are only made inside the read and
  // write lambdas. ovalService keeps the service alive until the test ends.
  host_.locator->provide(IOvalService::iid, ovalService.get());
  const FrameCase cases[] = {
      Case<0x0a318de1>("Updater", updater.c_str(), 124, 137, 152, 165),
      Case<0xf3975576>("DremoServerBinding", binding.c_str(), 53, 53, 80, 80),
      Case<0xecd2a91b>("Rollback", rollback.c_str(), 19, 19, 34, 34),
      Case<0xa23d5680>("Inventory_Scan", inventory.c_str(), 185, 185, 243, 243),
      Case<0x20cb9910>("OvalScanTask", oval.c_str(), 226, 226, 259, 259),
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.profile);
    // Each converter runs first with no settings and then with foreign ones, on the same profile
    // record.
    for (const bool missing : {true, false}) {
      SCOPED_TRACE(missing ? "no settings" : "foreign settings");
      cTmProfileSettings& record = store_.profiles[c.profile].m_settings;
      // Clearing first keeps the previous round's wipe settings out of the missing round.
      record.m_settingsObject.reset();
      // Settings of the wipe task: based on the task settings base like the task converters'.
      if (!missing) {
        // A zero result means the profile now holds an object of the wipe kind.
        ASSERT_EQ(record.m_settingsObject.create(cWipeSettings::ser_id), 0);
      }
      // Taken before both operations and compared at the end, so neither failing path may leave a
      // heap block behind.
      const int64_t live = hostenv::win32::heap_live_blocks();
      // RunOperation catches the failure and reports the file and line it was raised at, which are
      // matched against the case.
      const Outcome read = RunOperation([&] { c.read(host_.services(), store_); });
      EXPECT_EQ(read.file, c.file);
      EXPECT_EQ(read.line, missing ? c.readMissing : c.readForeign);
      const Outcome written = RunOperation([&] { c.write(host_.services(), store_); });
      EXPECT_EQ(written.file, c.file);
      EXPECT_EQ(written.line, missing ? c.writeMissing : c.writeForeign);
      // Even though the write fails, the last profile recorded as written must be this one.
      EXPECT_EQ(store_.written.back(), c.profile) << "the write fetched the profile for saving first";
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), live);
    }
  }
}

// The store is made to fail every request. The integrity check still reads and applies without
// error, so it must never ask the store for a profile.
TEST_F(TaskConverterFrame, TheIntegrityCheckAsksForNoProfile) {
  store_.failure = qor::make_result(0x80004005);
  using Binding = dsc::ConverterFor<0xa00fd8b5>;
  auto converter = Binding::Make(host_.services());
  // The read value, wrapped under its id, must serialize to the same JSON as Hold's structure for
  // that id.
  const qor::any_struct_t read = Holding(0xa00fd8b5, Binding::Read(converter, store_));
  EXPECT_EQ(Json(read), Json(Hold(0xa00fd8b5)));
  Binding::Apply(converter, dsc::orvo::IntegrityCheck::Settings(), store_);
  EXPECT_TRUE(store_.written.empty());
}

TEST_F(TaskConverterFrame, TheRollbackReadsAndWritesNothingButChecksTheSettingsKind) {
  ASSERT_EQ(store_.profiles["Rollback"].m_settings.m_settingsObject.create(cStruct173B4BA1::ser_id), 0);
  using Binding = dsc::ConverterFor<0xecd2a91b>;
  auto converter = Binding::Make(host_.services());
  Binding::Read(converter, store_);
  Binding::Apply(converter, dsc::orvo::RollbackUpdate::Settings(), store_);
  // Read and apply both succeed, and the Rollback profile is recorded as written exactly once.
  EXPECT_EQ(store_.written, std::vector<std::string>{"Rollback"});
  const dsc::ProfileInfo task(qor::string8_t("RollbackTask"), qor::string8_t("rollback"), true, false);
  // ProfileInfo names RollbackTask, which the store does not hold. A missing_profile result shows
  // that this route looked up that name and not Rollback.
  EXPECT_EQ(RunOperation([&] { Binding::ReadTask(converter, store_, task); }).result,
            ProfileStore::missing_profile)
      << "the with-name route reads the task's own profile";
}

}  // namespace
