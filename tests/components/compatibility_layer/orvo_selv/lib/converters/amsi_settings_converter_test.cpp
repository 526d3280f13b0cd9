/*
 * Checks the AMSI converter, which maps `AMSI::Settings` to a profile record in a `ProfileStore`
 * that holds a `cAmsiSettings` object, and back. Each settings field has a value plus mandatory
 * and locked flags. The fixture creates the profile on demand, and `Get` and `Apply` always pass
 * the same converter, store and profile. `Fields` builds a table that pairs each settings field
 * with its product member and with distinct values, so one side can be filled and the other
 * checked. The tests cover missing profiles, a wrong settings type, the level derived from
 * presets, round trips and the enum tables.
 */
#include "converters/amsi_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_host.h"
#include "distinct_field_table.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::AmsiSettingsConverter;
namespace AMSI = dremo_settings_compatibility::orvo::AMSI;

// Serves both as the store key and as the name inside `profile_`, so `Record()` and the converter
// reach the same profile.
constexpr char profile_name[] = "AMSI";

// Checks every field against the value `Get` is expected to give when there is no profile or no
// settings object: the listed number, with both flags clear.
void ExpectDefaults(const AMSI::Settings& s) {
  const auto expect = [](const auto& value, uint32_t v) {
    EXPECT_EQ(static_cast<uint32_t>(value.QXPOLV_Val), v);
    EXPECT_FALSE(value.QXPOLV_Mnd);
    EXPECT_FALSE(value.QXPOLV_ValLck);
  };
  expect(s.enabled, 1);
  expect(s.workMode, 1);
  expect(s.action, 1);
  expect(s.scanArchives, 0);
  expect(s.scanInstallPackages, 0);
  expect(s.scanOfficeFiles, 1);
  expect(s.doNotUnpackArchivesWhenBig, 1);
  expect(s.doNotUnpackArchivesWhenBiggerThanMb, 8);
  expect(s.useDastrel, 1);
}

class AmsiConverter : public ProductStructuresTest {
 protected:
  // Creates a fresh `cAmsiSettings` in the profile's settings object and returns it; `create` must
  // return 0.
  cAmsiSettings& AddProfile() {
    cTmProfileSettings& record = store_.profiles[profile_name].m_settings;
    EXPECT_EQ(record.m_settingsObject.create(cAmsiSettings::ser_id), 0);
    auto& amsi = *static_cast<cAmsiSettings*>(record.m_settingsObject.get());
    // A zero work mode has no entry in the conversion table and makes `Get` throw (see
    // `WorkModesAndActionsFollowTheirTables`), so a mode the table accepts is set up front.
    amsi.m_workMode = 2;
    return amsi;
  }
  cTmProfileSettings& Record() { return store_.profiles[profile_name].m_settings; }

  AMSI::Settings Get() { return AmsiSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const AMSI::Settings& s) { AmsiSettingsConverter::ApplySettings(converter_, s, store_, profile_); }

  // Every field with a value and flags of its own; the size limit is kept under the flags of its
  // switch, and the switch's bits are the profile record's.
  DistinctFieldTable<AMSI::Settings> Fields(cAmsiSettings& amsi) {
    // The enabled switch lives on the profile record rather than on `amsi`, so its value and bits
    // are taken from `record`.
    cTmProfileSettings& record = Record();
    DistinctFieldTable<AMSI::Settings> table;
    table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
              false, 0u);
    table.Add("workMode", [](auto& s) -> auto& { return s.workMode; }, [&] { return FieldOf(amsi, amsi.m_workMode); },
              3u, 3u);
    table.Add("action", [](auto& s) -> auto& { return s.action; }, [&] { return FieldOf(amsi, amsi.m_action); }, 0u,
              0u);
    table.Add(
        "scanArchives", [](auto& s) -> auto& { return s.scanArchives; },
        [&] { return FieldOf(amsi, amsi.m_scanArchives); }, true, 1);
    table.Add(
        "scanInstallPackages", [](auto& s) -> auto& { return s.scanInstallPackages; },
        [&] { return FieldOf(amsi, amsi.m_scanInstallPackages); }, true, 1u);
    table.Add(
        "scanOfficeFiles", [](auto& s) -> auto& { return s.scanOfficeFiles; },
        [&] { return FieldOf(amsi, amsi.m_scanOfficeFormats); }, false, 0);
    table.Add(
        "doNotUnpackArchivesWhenBig", [](auto& s) -> auto& { return s.doNotUnpackArchivesWhenBig; },
        [&] { return FieldOf(amsi, amsi.m_sizeLimitOn); }, false, 0u);
    // The size limit shares the flags of `doNotUnpackArchivesWhenBig`, so the table expects it to
    // carry that switch's bits rather than bits of its own.
    table
        .Add(
            "doNotUnpackArchivesWhenBiggerThanMb", [](auto& s) -> auto& { return s.doNotUnpackArchivesWhenBiggerThanMb; },
            [&] { return FieldOf(amsi, amsi.m_sizeLimit); }, 21, 21)
        .SharingFlagsOf("doNotUnpackArchivesWhenBig");
    table.Add("useDastrel", [](auto& s) -> auto& { return s.useDastrel; },
              [&] { return FieldOf(amsi, amsi.m_useSteadmark); }, true, 1u);
    return table;
  }

  // Members are built in declaration order, so `host_` exists before `converter_` takes its
  // services.
  CatalogueHost host_{locator_, provider_};
  AmsiSettingsConverter converter_{host_.services()};
  ProfileStore store_;
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("amsi"), true, false};
};

TEST_F(AmsiConverter, AMissingProfileOrSettingsGiveTheDefaultsAndTakeNothing) {
  ExpectDefaults(Get());
  AMSI::Settings settings;
  // The order is value, mandatory, locked: enabled is off, with both flags set.
  settings.enabled = {false, true, true};
  Apply(settings);
  EXPECT_TRUE(store_.written.empty());

  // From here on the profile exists in the store but holds no settings object. `Apply` marks the
  // profile written, yet leaves the record's value and bits alone.
  cTmProfileSettings& record = Record();
  record.m_enabled = 0;
  ExpectDefaults(Get());
  Apply(settings);
  EXPECT_EQ(store_.written, std::vector<std::string>{profile_name});
  EXPECT_EQ(record.m_enabled, 0u) << "a profile without settings is not written";
  EXPECT_FALSE(record.TestPolicyBit(record.m_mandatoryMask, &record.m_enabled));
}

TEST_F(AmsiConverter, SettingsOfAnotherTypeAreRefusedBothWays) {
  // A settings object of another serialized type sits where the converter expects `cAmsiSettings`.
  ASSERT_EQ(Record().m_settingsObject.create(cOASSettings::ser_id), 0);
  // Runs the read first and the write second; each one must throw at the converter's type check.
  for (const bool apply : {false, true}) {
    try {
      if (apply)
        Apply(AMSI::Settings());
      else
        Get();
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/amsi_settings_converter");
      EXPECT_EQ(e.line(), 30);
    }
  }
}

TEST_F(AmsiConverter, TheLevelIsThatOfTheFirstEqualPresetWithTheFlagsOfScanArchives) {
  struct Case {
    bool archives, packages, office, big;
    int32_t megabytes;
    bool steadmark;
    int32_t level;
  };
  AddProfile();
  // The first case is the default values and gives level 0. The second turns archives and packages
  // on, big-archive unpacking and dastrel off, and gives 3. The third turns office files off and
  // gives 2. The fourth is the third with 9 MB instead of 8, matches no preset and gives the
  // custom level 1.
  for (const Case c : {Case{false, false, true, true, 8, true, 0}, Case{true, true, true, false, 8, false, 3},
                       Case{false, false, false, true, 8, true, 2}, Case{false, false, false, true, 9, true, 1}}) {
    SCOPED_TRACE(c.level);
    AMSI::Settings settings;
    settings.enabled.QXPOLV_Val = false;
    settings.workMode.QXPOLV_Val = 3;
    settings.action.QXPOLV_Val = 0;
    // scanArchives is unflagged as mandatory and locked; the level is expected to take exactly
    // this pair.
    settings.scanArchives = {c.archives, false, true};
    settings.scanInstallPackages.QXPOLV_Val = c.packages;
    settings.scanOfficeFiles.QXPOLV_Val = c.office;
    settings.doNotUnpackArchivesWhenBig.QXPOLV_Val = c.big;
    settings.doNotUnpackArchivesWhenBiggerThanMb.QXPOLV_Val = c.megabytes;
    settings.useDastrel.QXPOLV_Val = c.steadmark;
    Apply(settings);
    cTmProfileSettings& record = Record();
    EXPECT_EQ(record.m_level, c.level);
    EXPECT_FALSE(record.TestPolicyBit(record.m_mandatoryMask, &record.m_level));
    EXPECT_TRUE(record.TestPolicyBit(record.m_lockedMask, &record.m_level));
  }
}

TEST_F(AmsiConverter, EveryFieldRoundTripsAndTheSizeReadsTheFlagsOfItsSwitch) {
  cAmsiSettings& amsi = AddProfile();
  AMSI::Settings in;
  in.enabled = {false, true, false};
  in.workMode = {3, false, true};
  in.action = {0, true, true};
  in.scanArchives = {true, true, false};
  in.scanInstallPackages = {true, false, true};
  in.scanOfficeFiles = {false, true, true};
  in.doNotUnpackArchivesWhenBig = {false, true, false};
  in.doNotUnpackArchivesWhenBiggerThanMb = {21, false, true};
  in.useDastrel = {false, false, true};
  Apply(in);
  EXPECT_EQ(amsi.m_workMode, 3u);
  EXPECT_EQ(amsi.m_action, 0u);
  EXPECT_EQ(amsi.m_sizeLimit, 21);

  const AMSI::Settings out = Get();
  // A local copy of the checker, which also compares the flags that `ExpectDefaults` requires to
  // be clear.
  const auto expect = [](const auto& value, uint32_t v, bool mandatory, bool locked) {
    EXPECT_EQ(static_cast<uint32_t>(value.QXPOLV_Val), v);
    EXPECT_EQ(value.QXPOLV_Mnd, mandatory);
    EXPECT_EQ(value.QXPOLV_ValLck, locked);
  };
  expect(out.enabled, 0, true, false);
  expect(out.workMode, 3, false, true);
  expect(out.action, 0, true, true);
  expect(out.scanArchives, 1, true, false);
  expect(out.scanInstallPackages, 1, false, true);
  expect(out.scanOfficeFiles, 0, true, true);
  expect(out.doNotUnpackArchivesWhenBig, 0, true, false);
  // The size limit went in as {not mandatory, locked} but reads back as {mandatory, not locked},
  // which are the flags of its switch `doNotUnpackArchivesWhenBig`.
  expect(out.doNotUnpackArchivesWhenBiggerThanMb, 21, true, false);
  expect(out.useDastrel, 0, false, true);
}

TEST_F(AmsiConverter, WorkModesAndActionsFollowTheirTables) {
  cAmsiSettings& amsi = AddProfile();
  // Modes 1 to 3 read back as the same number.
  for (const uint32_t mode : {1u, 2u, 3u}) {
    amsi.m_workMode = mode;
    EXPECT_EQ(static_cast<uint32_t>(Get().workMode.QXPOLV_Val), mode);
  }
  amsi.m_workMode = 0;
  try {
    Get();
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(Narrow(e.message()),
              "Unsupported value \"0\" for conversion[class qor::enum_value_t<enum product::amsi::WorkMode::Enum,"
              "unsigned int,0> -> enum dremo_settings_compatibility::orvo::AMSI::WorkMode]");
  }
  // Restores a mode the table accepts, so that only the action can make the apply fail.
  amsi.m_workMode = 1;
  AMSI::Settings settings;
  settings.action.QXPOLV_Val = 2;
  try {
    Apply(settings);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(Narrow(e.message()),
              "Unsupported value \"2\" for conversion[enum dremo_settings_compatibility::orvo::AMSI::ActionType -> "
              "class qor::enum_value_t<enum product::amsi::Action::Enum,unsigned int,0>]");
  }
}

TEST_F(AmsiConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  cAmsiSettings& amsi = AddProfile();
  // The switches the table turns off and the action start otherwise, so that a dropped write
  // shows.
  Record().m_enabled = 1;
  // These start at 1 while the table's values are 0, so a write that never happened would leave
  // them visibly unchanged.
  amsi.m_action = 1;
  amsi.m_scanOfficeFormats = 1;
  amsi.m_sizeLimitOn = 1;
  const auto table = Fields(amsi);
  AMSI::Settings in;
  // `Fill` sets each settings field to its table value and its own flag pair; `ExpectApplied` then
  // checks each member's value and policy bits.
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  // No preset has these values: the level is the custom one, under the flags of scanArchives.
  cTmProfileSettings& record = Record();
  EXPECT_EQ(record.m_level, 1);
  // The level takes the flag pair that the table gave scanArchives.
  const FlagPair archives = table.FlagsOf("scanArchives");
  EXPECT_EQ(record.TestPolicyBit(record.m_mandatoryMask, &record.m_level), archives.mandatory);
  EXPECT_EQ(record.TestPolicyBit(record.m_lockedMask, &record.m_level), archives.locked);
}

TEST_F(AmsiConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  // The reverse direction: `FillProduct` writes the product values and bits, and `ExpectRead`
  // checks that `Get` reports them field by field.
  const auto table = Fields(AddProfile());
  table.FillProduct();
  table.ExpectRead(Get());
}

}  // namespace
