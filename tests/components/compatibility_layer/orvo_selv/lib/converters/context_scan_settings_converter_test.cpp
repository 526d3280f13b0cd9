/*
 * Tests the converter between the compatibility context scan settings and the product's
 * cODSSettings, whose archive options hold the deep checks. Fill writes the values of one level
 * preset. Fields pairs each compatibility field with the product member it lands in, using AddWith
 * where one field spreads over several members or maps through a table. The tests check which
 * preset level the profile record gets, how scan actions, archive modes and heuristic levels map
 * both ways, the enum tables and their failure texts, failing structure checks, and that each
 * field keeps its own mandatory and locked bits.
 */
#include "converters/context_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue_host.h"
#include "distinct_field_table.h"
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
  // Every preset keeps the size limit off at 100, and the three archive modes share one value.
  s.compoundFilesSettings.sizeLimits.enabled.QXPOLV_Val = false;
  s.compoundFilesSettings.sizeLimits.maxFileSize.QXPOLV_Val = 100;
  s.compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.installationPackagesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.officeArchivesScanMode.QXPOLV_Val = archives;
  s.compoundFilesSettings.scanEmailFormats.QXPOLV_Val = email;
  s.compoundFilesSettings.scanPasswordProtectedFiles.QXPOLV_Val = false;
  // time and maxTime are the preset's only time-limit values, and a case below misses a preset by
  // one in maxTime alone.
  s.timeLimits.enabled.QXPOLV_Val = time;
  s.timeLimits.maxTime.QXPOLV_Val = maxTime;
  s.heuristicLevel.QXPOLV_Val = heuristic;
  s.heuristicOnlyLevel.QXPOLV_Val = heuristic;
  // Both engine switches are on in every preset.
  s.usePelmor.QXPOLV_Val = true;
  s.useDastrel.QXPOLV_Val = true;
}

class ContextScanConverter : public ProductStructuresTest {
 protected:
  ContextScanConverter() {
    // The ODS structure gets archive options because the apply stops with a failed check when they
    // are missing.
    EXPECT_EQ(record_.m_settingsObject.create(cODSSettings::ser_id), 0);
    ods_ = static_cast<cODSSettings*>(record_.m_settingsObject.get());
    EXPECT_EQ(ods_->m_archiveOptions.create(cArchiveScanOptions::ser_id), 0);
    // 3 is a product level the heuristic table maps, to 2. A fresh 0 has no row, and Get would
    // throw even with the analysis off.
    ods_->m_heuristicLevel = 3;
  }

  ContextScan::Settings Get() { return ContextScanSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const ContextScan::Settings& s) {
    ContextScanSettingsConverter::ApplySettings(converter_, s, store_, profile_);
  }
  // The bits are looked up by the member's address in the structure's own masks.
  bool Mandatory(const void* member) const { return ods_->TestPolicyBit(ods_->m_mandatoryMask, member); }
  bool Locked(const void* member) const { return ods_->TestPolicyBit(ods_->m_lockedMask, member); }

  // Every field with a value and flags of its own. The limits take the flags of their switches;
  // an archive mode is the member's scan switch with the deep check of the archive options.
  DistinctFieldTable<ContextScan::Settings> Fields() {
    cODSSettings& ods = *ods_;
    DistinctFieldTable<ContextScan::Settings> table;
    table.Add(
        "forceAdvancedDisinfection", [](auto& s) -> auto& { return s.forceAdvancedDisinfection; },
        [&] { return FieldOf(ods, ods.m_forceAdvancedDisinfection); }, false, 0);
    // Action 1 cures and does not delete; the flags are those of the first action's word.
    table.AddWith(
        "scanAction", [](auto& s) -> auto& { return s.scanAction; },
        [&] { return FieldOf(ods, ods, ods.m_firstAction); }, [](uint32_t& value) { value = 1; },
        [](const cODSSettings& stored) {
          EXPECT_EQ(stored.m_firstAction, 1u);
          EXPECT_EQ(stored.m_secondAction, 0u);
          EXPECT_EQ(stored.m_deleteCompoundFiles, 0u);
        },
        [](cODSSettings& stored) {
          stored.m_firstAction = 1;
          stored.m_secondAction = 0;
        },
        [](const uint32_t& value) { EXPECT_EQ(value, 1u); });
    table.Add(
        "scanFilter", [](auto& s) -> auto& { return s.scanFilter; }, [&] { return FieldOf(ods, ods.m_scanFilter); }, 1u,
        0u);
    table.Add(
        "scanUnchangedObjects", [](auto& s) -> auto& { return s.scanUnchangedObjects; },
        [&] { return FieldOf(ods, ods.m_scanUnchangedObjects); }, true, 1u);
    // Mode 0 clears the member's scan switch and its deep check, 1 sets only the switch, and 2
    // sets both, so reading the pair back gives the mode again.
    const auto mode = [&](const char* name, auto compatOf, auto& scanned, auto deep, uint32_t value) {
      table.AddWith(
          name, compatOf, [&] { return FieldOf(ods, scanned); }, [value](uint32_t& field) { field = value; },
          [this, deep, value](const auto& stored) {
            EXPECT_EQ(stored, value != 0 ? 1u : 0u);
            // deep is a pointer to a member of cArchiveScanOptions, applied to the options object
            // the constructor created.
            EXPECT_EQ(ods_->m_archiveOptions.get()->*deep, value == 2 ? 1u : 0u) << "the deep check";
          },
          [this, deep, value](auto& stored) {
            stored = value != 0 ? 1 : 0;
            ods_->m_archiveOptions.get()->*deep = value == 2 ? 1 : 0;
          },
          [value](const uint32_t& field) { EXPECT_EQ(field, value); });
    };
    // The three modes take 1, 2 and 0, so each row of the mapping is used once and a swap between
    // members shows.
    mode(
        "ordinaryArchivesScanMode", [](auto& s) -> auto& { return s.compoundFilesSettings.ordinaryArchivesScanMode; },
        ods.m_scanArchives, &cArchiveScanOptions::m_deepCheckArchives, 1);
    mode(
        "installationPackagesScanMode",
        [](auto& s) -> auto& { return s.compoundFilesSettings.installationPackagesScanMode; },
        ods.m_scanInstallPackages, &cArchiveScanOptions::m_deepCheckInstallPackages, 2);
    mode(
        "officeArchivesScanMode", [](auto& s) -> auto& { return s.compoundFilesSettings.officeArchivesScanMode; },
        ods.m_scanOfficeFormats, &cArchiveScanOptions::m_deepCheckOfficeFormats, 0);
    table.Add(
        "scanEmailFormats", [](auto& s) -> auto& { return s.compoundFilesSettings.scanEmailFormats; },
        [&] { return FieldOf(ods, ods.m_scanEmailFormats); }, true, 1u);
    table.Add(
        "scanPasswordProtectedFiles", [](auto& s) -> auto& { return s.compoundFilesSettings.scanPasswordProtectedFiles; },
        [&] { return FieldOf(ods, ods.m_scanPasswordProtected); }, true, 1u);
    table.Add(
        "sizeLimits.enabled", [](auto& s) -> auto& { return s.compoundFilesSettings.sizeLimits.enabled; },
        [&] { return FieldOf(ods, ods.m_sizeLimitOn); }, true, 1u);
    table
        .Add(
            "sizeLimits.maxFileSize", [](auto& s) -> auto& { return s.compoundFilesSettings.sizeLimits.maxFileSize; },
            [&] { return FieldOf(ods, ods.m_sizeLimit); }, 77, 77)
        .SharingFlagsOf("sizeLimits.enabled");
    table.Add(
        "timeLimits.enabled", [](auto& s) -> auto& { return s.timeLimits.enabled; },
        [&] { return FieldOf(ods, ods.m_timeLimitOn); }, false, 0u);
    table
        .Add(
            "timeLimits.maxTime", [](auto& s) -> auto& { return s.timeLimits.maxTime; },
            [&] { return FieldOf(ods, ods.m_timeLimit); }, 45, 45)
        .SharingFlagsOf("timeLimits.enabled");
    // Analysis off keeps the level of its own field: level 0 switches both analyses off, the
    // level alone is held twice under two tables.
    table.AddWith(
        "heuristicLevel", [](auto& s) -> auto& { return s.heuristicLevel; },
        [&] { return FieldOf(ods, ods.m_heuristicOn); }, [](uint32_t& value) { value = 0; },
        [&](const uint32_t& on) {
          // Level 0 must clear the second switch as well as the first.
          EXPECT_EQ(on, 0u);
          EXPECT_EQ(ods.m_secondHeuristicOn, 0u);
        },
        [](uint32_t& on) { on = 0; }, [](const uint32_t& value) { EXPECT_EQ(value, 0u); });
    // Only level 3 maps to product level 10 in the first table and 5 in the second, and a stored
    // 10 reads back as 3.
    table.AddWith(
        "heuristicOnlyLevel", [](auto& s) -> auto& { return s.heuristicOnlyLevel; },
        [&] { return FieldOf(ods, ods.m_heuristicLevel); }, [](uint32_t& value) { value = 3; },
        [&](const uint32_t& level) {
          EXPECT_EQ(level, 10u);
          EXPECT_EQ(ods.m_secondHeuristicLevel, 5u);
        },
        [](uint32_t& level) { level = 10; }, [](const uint32_t& value) { EXPECT_EQ(value, 3u); });
    // Each engine switch lands in a member of another name, where the value 1 is checked.
    table.Add(
        "usePelmor", [](auto& s) -> auto& { return s.usePelmor; }, [&] { return FieldOf(ods, ods.m_useQuickpass); },
        true, 1u);
    table.Add(
        "useDastrel", [](auto& s) -> auto& { return s.useDastrel; }, [&] { return FieldOf(ods, ods.m_useSteadmark); },
        true, 1u);
    return table;
  }

  // host_ must be declared before converter_, which takes its services, and store_ before record_,
  // which refers into it.
  CatalogueHost host_{locator_, provider_};
  ContextScanSettingsConverter converter_{host_.services()};
  ProfileStore store_;
  // Named as the store entry that record_ refers to.
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("context_scan"), true, false};
  cTmProfileSettings& record_ = store_.profiles[profile_name].m_settings;
  // Set in the constructor and null until then.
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
  // level 0 and level 3 differ only in the heuristic, 2 against 3. none misses the level 2 preset
  // only by maxTime 181 against 180, so it gets level 1.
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
    // The level must take scanFilter's mandatory bit and not the lock set on scanUnchangedObjects.
    settings.scanFilter.QXPOLV_Mnd = true;
    settings.scanUnchangedObjects.QXPOLV_ValLck = true;
    // These fields lie outside Fill, and the expected levels show that their values do not keep a
    // preset from matching.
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
  // Action 0 sets all three product flags and 1 sets only the first. 2 and above clear all three,
  // and since the read gets 2 from that state, 3 and 7 come back as 2.
  for (const Case c : {Case{0, 1, 1, 1, 0}, Case{1, 1, 0, 0, 1}, Case{2, 0, 0, 0, 2}, Case{3, 0, 0, 0, 2},
                       Case{7, 0, 0, 0, 2}}) {
    SCOPED_TRACE(c.action);
    ContextScan::Settings settings;
    settings.scanAction = {c.action, true, false};
    // Given a value before each apply so that any write to it would show.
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
  // The limits get flags unlike their switches' own, so a read that took the limit's own bits
  // would fail below.
  compound.sizeLimits.maxFileSize = {77, false, false};
  compound.ordinaryArchivesScanMode = {2, true, false};
  compound.installationPackagesScanMode = {1, false, true};
  compound.officeArchivesScanMode = {0, true, true};
  compound.scanEmailFormats = {true, false, true};
  compound.scanPasswordProtectedFiles = {true, true, false};
  in.timeLimits.enabled = {false, false, true};
  in.timeLimits.maxTime = {45, true, true};
  // With the analysis on, the read gives heuristicLevel the only level, so both come back as 3.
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
  // The email switch is also written to a second member.
  EXPECT_EQ(ods_->m_scanEmailFormatsCopy, 1u);
  EXPECT_TRUE(Mandatory(&ods_->m_archiveOptions)) << "the flags of scanUnchangedObjects";
  EXPECT_TRUE(Locked(&ods_->m_archiveOptions));
}

TEST_F(ContextScanConverter, HeuristicPairsTakeTheSwitchesAndBothTables) {
  struct Case {
    uint32_t level, only;
    uint32_t on, productLevel, secondLevel;
  };
  // Level 0 with only 2 clears both switches and stores 3 and 3. Level 2 with only 3 switches both
  // on and stores 10 and 5, and it reads back 3 for both fields because a switched-on level reads
  // as the only level.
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
  // 0 is not among the table's levels 3, 2 and 1, so the apply throws.
  zero.heuristicOnlyLevel.QXPOLV_Val = 0;
  EXPECT_THROW(Apply(zero), qor::CheckFailedException);
  ods_->m_heuristicOn = 0;
  // 4 is not a stored level the table maps.
  ods_->m_heuristicLevel = 4;
  EXPECT_THROW(Get(), qor::CheckFailedException) << "the level is read even with the analysis off";
}

TEST_F(ContextScanConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  // Applies fresh settings with one field set and returns the product, so each row's apply is seen
  // alone.
  const auto applied = [&](void (*set)(ContextScan::Settings&, uint32_t), uint32_t value) -> cODSSettings& {
    ContextScan::Settings settings;
    set(settings, value);
    Apply(settings);
    return *ods_;
  };
  // One setter feeds both heuristic tables, since one compatibility field fills both product
  // levels.
  const auto onlyLevel = [](ContextScan::Settings& s, uint32_t v) { s.heuristicOnlyLevel.QXPOLV_Val = v; };
  // Rows pair a product value with a compatibility value. The scan filter swaps 0 and 1 and keeps
  // 2, and the texts given name the conversion's types in each direction.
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
  // Without archive options, the apply writes the scan switches and only then fails its check on
  // the options.
  ods_->m_archiveOptions.reset();
  ContextScan::Settings settings;
  settings.compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val = 2;
  settings.scanUnchangedObjects.QXPOLV_Val = true;
  try {
    Apply(settings);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/context_scan_settings_converter");
    // The expected file and line pin the converter's check on the archive options.
    EXPECT_EQ(e.line(), 125);
  }
  // Those writes stay. The switches hold 1, and the read, with no options to give a deep check,
  // reports mode 1 rather than the 2 applied.
  EXPECT_EQ(ods_->m_scanArchives, 1u);
  EXPECT_EQ(ods_->m_scanUnchangedObjects, 1u);
  EXPECT_EQ(static_cast<uint32_t>(Get().compoundFilesSettings.ordinaryArchivesScanMode.QXPOLV_Val), 1u);
}

TEST_F(ContextScanConverter, SettingsOfAnotherTypeFailTheStructureCheck) {
  // The record is given an OAS structure, so both directions meet a class other than cODSSettings.
  ASSERT_EQ(record_.m_settingsObject.create(cOASSettings::ser_id), 0);
  for (const bool apply : {false, true}) {
    try {
      if (apply)
        Apply(ContextScan::Settings());
      else
        Get();
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      // Apply and Get each check the structure's class at their own place in the converter.
      EXPECT_EQ(e.line(), apply ? 204 : 147);
    }
  }
}

TEST_F(ContextScanConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // What the table turns off starts on, so that a dropped write shows.
  ods_->m_forceAdvancedDisinfection = 1;
  ods_->m_timeLimitOn = 1;
  ods_->m_secondAction = 1;
  ods_->m_deleteCompoundFiles = 1;
  // scanFilter starts at 2 because the table fills the product value 0.
  ods_->m_scanFilter = 2;
  ods_->m_scanOfficeFormats = 1;
  ods_->m_heuristicOn = 1;
  ods_->m_secondHeuristicOn = 1;
  const auto table = Fields();
  ContextScan::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  // The fields that more than one member holds give each their flags.
  const auto expectBits = [&](const void* member, FlagPair flags) {
    EXPECT_EQ(Mandatory(member), flags.mandatory);
    EXPECT_EQ(Locked(member), flags.locked);
  };
  // The second action and the compound deletion carry the flags of scanAction beside the first
  // action.
  for (const void* member : {static_cast<const void*>(&ods_->m_secondAction),
                             static_cast<const void*>(&ods_->m_deleteCompoundFiles)})
    expectBits(member, table.FlagsOf("scanAction"));
  expectBits(&ods_->m_secondHeuristicOn, table.FlagsOf("heuristicLevel"));
  expectBits(&ods_->m_secondHeuristicLevel, table.FlagsOf("heuristicOnlyLevel"));
  expectBits(&ods_->m_scanEmailFormatsCopy, table.FlagsOf("scanEmailFormats"));
  expectBits(&ods_->m_archiveOptions, table.FlagsOf("scanUnchangedObjects"));
  EXPECT_EQ(ods_->m_scanEmailFormatsCopy, 1u);
  // No preset has these values: the level is the custom one, under the flags of scanFilter.
  EXPECT_EQ(record_.m_level, 1);
  const FlagPair filter = table.FlagsOf("scanFilter");
  EXPECT_EQ(record_.TestPolicyBit(record_.m_mandatoryMask, &record_.m_level), filter.mandatory);
  EXPECT_EQ(record_.TestPolicyBit(record_.m_lockedMask, &record_.m_level), filter.locked);
}

TEST_F(ContextScanConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  // FillProduct writes each product member, and ExpectRead checks each field read back with its
  // own value and flags.
  const auto table = Fields();
  table.FillProduct();
  table.ExpectRead(Get());
}

}  // namespace
