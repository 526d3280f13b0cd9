#include "converters/context_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue_host.h"
#include "enum_table_check.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::PolicyValue;
using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::ContextScanSettingsConverter;
namespace ContextScan = dremo_settings_compatibility::orvo::ContextScan;

constexpr char profile_name[] = "Scan_ContextScan";

// The values of one level preset; flags stay as the caller sets them.
void Fill(ContextScan::Settings& s, uint32_t filter, bool unchanged, uint32_t archives, bool email, bool time,
          int32_t maxTime, uint32_t heuristic) {
  s.scanFilter.QXPOLV_Val = filter;
  s.scanUnchangedObjects.QXPOLV_Val = unchanged;
  s.compoundFilesSettings.sizeLimits.enabled.QXPOLV_Val = false;
  s.compoundFilesSettings.sizeLimits.maxFileSize.QXPOLV_Val = 100;
  s.compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.installationPackagesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.officeArchivesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.scanEmailFormats.QXPOLV_Val = email;
  s.compoundFilesSettings.scanPasswordProtectedFiles.QXPOLV_Val = false;
  s.timeLimits.enabled.QXPOLV_Val = time;
  s.timeLimits.maxTime.QXPOLV_Val = maxTime;
  s.heuristicLevel.QXPOLV_Val = heuristic;
  s.heuristicOnlyLevel.QXPOLV_Val = heuristic;
  s.usePelmor.QXPOLV_Val = true;
  s.useDastrel.QXPOLV_Val = true;
}

class ContextScanConverter : public ProductStructuresTest {
 protected:
  ContextScanConverter() {
    EXPECT_EQ(record_.m_settingsObject.create(cODSSettings::ser_id), 0);
    ods_ = static_cast<cODSSettings*>(record_.m_settingsObject.get());
    EXPECT_EQ(ods_->m_archiveOptions.create(cArchiveScanOptions::ser_id), 0);
    ods_->m_heuristicLevel = 3;
  }

  ContextScan::Settings Get() { return ContextScanSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const ContextScan::Settings& s) {
    ContextScanSettingsConverter::ApplySettings(converter_, s, store_, profile_);
  }
  bool Mandatory(const void* member) const { return ods_->TestPolicyBit(ods_->m_mandatoryMask, member); }
  bool Locked(const void* member) const { return ods_->TestPolicyBit(ods_->m_lockedMask, member); }

  CatalogueHost host_{locator_, provider_};
  ContextScanSettingsConverter converter_{host_.services()};
  ProfileStore store_;
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("context_scan"), true, false};
  cTmProfileSettings& record_ = store_.profiles[profile_name].m_settings;
  cODSSettings* ods_ = nullptr;
};

TEST_F(ContextScanConverter, TheLevelIsThatOfTheFirstEqualPresetWhateverTheFlags) {
  struct Case {
    const char* name;
    uint32_t filter;
    bool unchanged;
    uint32_t archives;
    bool email;
    bool time;
    int32_t maxTime;
    uint32_t heuristic;
    int32_t level;
  };
  const Case cases[] = {
      {"level 0", 0, true, 2, true, false, 30, 2, 0},
      {"level 3", 0, true, 2, true, false, 30, 3, 3},
      {"level 2", 1, false, 1, false, true, 180, 1, 2},
      {"none", 1, false, 1, false, true, 181, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContextScan::Settings settings;
    Fill(settings, c.filter, c.unchanged, c.archives, c.email, c.time, c.maxTime, c.heuristic);
    settings.scanFilter.QXPOLV_Mnd = true;
    settings.scanUnchangedObjects.QXPOLV_ValLck = true;
    settings.scanAction.QXPOLV_Val = 1;
    settings.forceAdvancedDisinfection.QXPOLV_Val = true;
    Apply(settings);
    EXPECT_EQ(record_.m_level, c.level);
    EXPECT_TRUE(record_.TestPolicyBit(record_.m_mandatoryMask, &record_.m_level)) << "the flags of scanFilter";
    EXPECT_FALSE(record_.TestPolicyBit(record_.m_lockedMask, &record_.m_level));
  }
}

TEST_F(ContextScanConverter, ScanActionsSetTheActionFlagsAndThreeOrMoreReadBackAsTwo) {
  struct Case {
    uint32_t action;
    uint32_t first, second, deleteCompound, readBack;
  };
  for (const Case c : {Case{0, 1, 1, 1, 0}, Case{1, 1, 0, 0, 1}, Case{2, 0, 0, 0, 2}, Case{3, 0, 0, 0, 2},
                       Case{7, 0, 0, 0, 2}}) {
    SCOPED_TRACE(c.action);
    ContextScan::Settings settings;
    settings.scanAction = {c.action, true, false};
    ods_->m_actionMode = 1;
    Apply(settings);
    EXPECT_EQ(ods_->m_firstAction, c.first);
    EXPECT_EQ(ods_->m_secondAction, c.second);
    EXPECT_EQ(ods_->m_deleteCompoundFiles, c.deleteCompound);
    EXPECT_EQ(ods_->m_actionMode, 1u) << "the action mode is not written";
    const auto read = Get().scanAction;
    EXPECT_EQ(static_cast<uint32_t>(read.QXPOLV_Val), c.readBack);
    EXPECT_TRUE(read.QXPOLV_Mnd);
  }
}

TEST_F(ContextScanConverter, EveryFieldRoundTripsWithItsFlags) {
  ContextScan::Settings in;
  in.forceAdvancedDisinfection = {true, true, false};
  in.scanFilter = {2, false, true};
  in.scanUnchangedObjects = {true, true, true};
  auto& compound = in.compoundFilesSettings;
  compound.sizeLimits.enabled = {true, true, false};
  compound.sizeLimits.maxFileSize = {77, false, false};
  compound.ordinaryArchivesScanMode = {2, true, false};
  compound.installationPackagesScanMode = {1, false, true};
  compound.officeArchivesScanMode = {0, true, true};
  compound.scanEmailFormats = {true, false, true};
  compound.scanPasswordProtectedFiles = {true, true, false};
  in.timeLimits.enabled = {false, false, true};
  in.timeLimits.maxTime = {45, true, true};
  in.heuristicLevel = {3, true, false};
  in.heuristicOnlyLevel = {3, false, true};
  in.usePelmor = {false, true, true};
  in.useDastrel = {true, false, false};
  Apply(in);

  const ContextScan::Settings out = Get();
  const auto expect = [](const auto& value, uint32_t v, bool mandatory, bool locked) {
    EXPECT_EQ(static_cast<uint32_t>(value.QXPOLV_Val), v);
    EXPECT_EQ(value.QXPOLV_Mnd, mandatory);
    EXPECT_EQ(value.QXPOLV_ValLck, locked);
  };
  expect(out.forceAdvancedDisinfection, 1, true, false);
  expect(out.scanFilter, 2, false, true);
  expect(out.scanUnchangedObjects, 1, true, true);
  // Both limits read the flags of their switches, which the apply set over both members.
  expect(out.compoundFilesSettings.sizeLimits.enabled, 1, true, false);
  expect(out.compoundFilesSettings.sizeLimits.maxFileSize, 77, true, false);
  expect(out.compoundFilesSettings.ordinaryArchivesScanMode, 2, true, false);
  expect(out.compoundFilesSettings.installationPackagesScanMode, 1, false, true);
  expect(out.compoundFilesSettings.officeArchivesScanMode, 0, true, true);
  expect(out.compoundFilesSettings.scanEmailFormats, 1, false, true);
  expect(out.compoundFilesSettings.scanPasswordProtectedFiles, 1, true, false);
  expect(out.timeLimits.enabled, 0, false, true);
  expect(out.timeLimits.maxTime, 45, false, true);
  expect(out.heuristicLevel, 3, true, false);
  expect(out.heuristicOnlyLevel, 3, false, true);
  expect(out.usePelmor, 0, true, true);
  expect(out.useDastrel, 1, false, false);
  EXPECT_EQ(ods_->m_scanEmailFormatsCopy, 1u);
  EXPECT_TRUE(Mandatory(&ods_->m_archiveOptions)) << "the flags of scanUnchangedObjects";
  EXPECT_TRUE(Locked(&ods_->m_archiveOptions));
}

TEST_F(ContextScanConverter, HeuristicPairsTakeTheSwitchesAndBothTables) {
  struct Case {
    uint32_t level, only;
    uint32_t on, productLevel, secondLevel;
  };
  for (const Case c : {Case{0, 2, 0, 3, 3}, Case{3, 3, 1, 10, 5}, Case{1, 1, 1, 1, 1}, Case{2, 3, 1, 10, 5}}) {
    SCOPED_TRACE(testing::Message() << c.level << "/" << c.only);
    ContextScan::Settings settings;
    settings.heuristicLevel.QXPOLV_Val = c.level;
    settings.heuristicOnlyLevel.QXPOLV_Val = c.only;
    Apply(settings);
    EXPECT_EQ(ods_->m_heuristicOn, c.on);
    EXPECT_EQ(ods_->m_secondHeuristicOn, c.on);
    EXPECT_EQ(ods_->m_heuristicLevel, c.productLevel);
    EXPECT_EQ(ods_->m_secondHeuristicLevel, c.secondLevel);
    const ContextScan::Settings read = Get();
    EXPECT_EQ(static_cast<uint32_t>(read.heuristicLevel.QXPOLV_Val), c.on ? c.only : 0u);
    EXPECT_EQ(static_cast<uint32_t>(read.heuristicOnlyLevel.QXPOLV_Val), c.only);
  }

  ContextScan::Settings zero;
  zero.heuristicOnlyLevel.QXPOLV_Val = 0;
  EXPECT_THROW(Apply(zero), qor::CheckFailedException);
  ods_->m_heuristicOn = 0;
  ods_->m_heuristicLevel = 4;
  EXPECT_THROW(Get(), qor::CheckFailedException) << "the level is read even with the analysis off";
}

TEST_F(ContextScanConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  const auto applied = [&](void (*set)(ContextScan::Settings&, uint32_t), uint32_t value) -> cODSSettings& {
    ContextScan::Settings settings;
    set(settings, value);
    Apply(settings);
    return *ods_;
  };
  const auto onlyLevel = [](ContextScan::Settings& s, uint32_t v) { s.heuristicOnlyLevel.QXPOLV_Val = v; };
  const EnumTableCase cases[] = {
      {"scan filter",
       {{1, 0}, {0, 1}, {2, 2}},
       [&](uint32_t p) {
         return ReadHolding(ods_->m_scanFilter, p, [&] { return static_cast<uint32_t>(Get().scanFilter.QXPOLV_Val); });
       },
       [&](uint32_t c) {
         return static_cast<uint32_t>(
             applied([](ContextScan::Settings& s, uint32_t v) { s.scanFilter.QXPOLV_Val = v; }, c).m_scanFilter);
       },
       3, "enum enScanFilter -> enum dremo_settings_compatibility::orvo::ContextScan::ScanFilter", 3,
       "enum dremo_settings_compatibility::orvo::ContextScan::ScanFilter -> enum enScanFilter"},
      {"heuristic level",
       {{10, 3}, {3, 2}, {1, 1}},
       [&](uint32_t p) {
         return ReadHolding(ods_->m_heuristicLevel, p,
                            [&] { return static_cast<uint32_t>(Get().heuristicOnlyLevel.QXPOLV_Val); });
       },
       [&](uint32_t c) { return applied(onlyLevel, c).m_heuristicLevel; },
       5, "unsigned int -> enum dremo_settings_compatibility::orvo::ContextScan::HeuristicLevel", 0,
       "enum dremo_settings_compatibility::orvo::ContextScan::HeuristicLevel -> unsigned int"},
      {"second heuristic level",
       {{5, 3}, {3, 2}, {1, 1}},
       nullptr,
       [&](uint32_t c) { return applied(onlyLevel, c).m_secondHeuristicLevel; },
       0, nullptr, 0, nullptr},
  };
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

TEST_F(ContextScanConverter, WithoutArchiveOptionsTheApplyFailsAfterTheSwitches) {
  ods_->m_archiveOptions.reset();
  ContextScan::Settings settings;
  settings.compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val = 2;
  settings.scanUnchangedObjects.QXPOLV_Val = true;
  try {
    Apply(settings);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/context_scan_settings_converter");
    EXPECT_EQ(e.line(), 125);
  }
  EXPECT_EQ(ods_->m_scanArchives, 1u);
  EXPECT_EQ(ods_->m_scanUnchangedObjects, 1u);
  EXPECT_EQ(static_cast<uint32_t>(Get().compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val), 1u);
}

TEST_F(ContextScanConverter, SettingsOfAnotherTypeFailTheStructureCheck) {
  ASSERT_EQ(record_.m_settingsObject.create(cOASSettings::ser_id), 0);
  for (const bool apply : {false, true}) {
    try {
      if (apply)
        Apply(ContextScan::Settings());
      else
        Get();
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.line(), apply ? 204 : 147);
    }
  }
}

}  // namespace
