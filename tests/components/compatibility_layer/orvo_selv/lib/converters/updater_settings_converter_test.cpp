/*
 * Tests the converter that moves updater settings between the shared settings structure and the
 * product's task records kept in a profile store. The fixture creates the product record of the
 * "Updater" profile on demand, writes settings into it with Apply and reads them back with Read.
 * It compares whole structures as the JSON of the settings wrapped under settings_id. The tests
 * cover a single-mode record, a two-mode record, a field-by-field round trip with flags, both enum
 * tables, refused allocations while the source list is written, and the manager and task routes.
 */
#include "converters/updater_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "distinct_field_table.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace up = dsc::orvo::Updater;
using Converter = dsc::orvo::UpdaterSettingsConverter;

// Id that Holding wraps settings under, both for JSON comparison and for the manager's GetSettings
// lookup.
constexpr uint32_t settings_id = 0x0a318de1;
// Store key of the record the fixture fills; profile_ carries the same name, so Read and Apply
// reach that record.
constexpr char profile_name[] = "Updater";

// The type arrives as a raw number so tests can pick values from the enum table by number; for
// example 5 is stored by the product as 2.
up::UpdaterSource Source(bool enabled, const std::u16string& path, uint32_t type) {
  up::UpdaterSource source;
  source.enabled = enabled;
  source.path = qor::string16_t(path.data(), path.size());
  source.type = static_cast<decltype(source.type)>(type);
  return source;
}

// A mode with every member away from its starting value, each with its own flags.
up::PerModeSettings Mode(const std::u16string& region) {
  up::PerModeSettings mode;
  // The two sources differ in enabled state and type, so a swapped or merged entry would show up
  // in the product list.
  mode.sources.QXPOLV_Val.push_back(Source(true, u"https://updates", 5));
  mode.sources.QXPOLV_Val.push_back(Source(false, u"\\\\share\\bases", 2));
  mode.sources.QXPOLV_Mnd = true;
  mode.useRegion = {true, false, true};
  mode.region.QXPOLV_Val = qor::string16_t(region.data(), region.size());
  mode.region.QXPOLV_Mnd = true;
  mode.updateBases = {false, true, true};
  mode.downloadUpdatesOfApplicationModules = {true, false, false};
  mode.installOnlyApprovedUpdates = {true, true, false};
  mode.copyUpdatesToFolder = {true, false, true};
  mode.retranslationMode = {static_cast<decltype(mode.retranslationMode.QXPOLV_Val)>(2), true, true};
  mode.copyUpdatesToFolderPath.QXPOLV_Val = u"C:\\copy";
  mode.useDiskIoOptimization = {true, false, false};
  // 2048 differs from the 640 that an unstored mode reads as, so a value that did not travel would
  // be caught.
  mode.memoryRequeriedForDiskIoOptimization = {2048, false, true};
  return mode;
}

// Fixture that reaches the product record through the same profile store that Read and Apply use.
class UpdaterConverter : public SettingsRoundTripTest {
 protected:
  template <typename T>
  T& Settings() {
    // Indexing the store adds the profile entry if it is absent.
    cTmProfileSettings& record = store_.profiles[profile_name].m_settings;
    // The object is recreated only when it is missing or has another type, so repeated calls with
    // the same T return the same object, and earlier references to it stay valid.
    if (!record.m_settingsObject || record.m_settingsObject->GetSerId() != T::ser_id) {
      EXPECT_EQ(record.m_settingsObject.create(T::ser_id), 0);
    }
    return *static_cast<T*>(record.m_settingsObject.get());
  }

  up::Settings Read() { return Converter::GetSettings(converter_, store_, profile_); }
  // Writes by profile name, while Read takes the whole ProfileInfo.
  void Apply(const up::Settings& settings) { Converter::ApplySettings(converter_, settings, store_, profile_.name); }

  // Compares whole structures as text, so any member that differs shows up in the failure message.
  std::string Json(const up::Settings& settings) { return SettingsRoundTripTest::Json(Holding(settings_id, settings)); }

  Converter converter_{host_.services()};
  // Baseline that the allocation test reapplies before each refused allocation.
  up::Settings settings_before_;
  const dsc::ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("updater"), true, false};
};

TEST_F(UpdaterConverter, ASingleModeRecordTakesTheLocalModeAndReadsTheMobileOneAsStarted) {
  // A record with a single mode, so only the local mode has somewhere to go.
  cUpdaterTaskSettings& product = Settings<cUpdaterTaskSettings>();
  up::Settings settings;
  settings.local = Mode(u"local region");
  settings.mobile = Mode(u"mobile region");
  Apply(settings);

  const cStruct3044E9DE& sources = product.m_struct3044E9DE;
  ASSERT_EQ(sources.m_sources.count(), 2u);
  EXPECT_EQ(sources.m_sources[0].m_enabled, 1u);
  EXPECT_EQ(sources.m_sources[0].m_type, 2u) << "source type 5 is the product's 2";
  EXPECT_EQ(sources.m_sources[1].m_enabled, 0u);
  // Source type 2 is stored as 3, following the {3, 2} row of the source type table.
  EXPECT_EQ(sources.m_sources[1].m_type, 3u);
  EXPECT_EQ(sources.m_useRegion, 1u);
  EXPECT_EQ(sources.m_updateBases, 0u);
  EXPECT_EQ(sources.m_diskIoOptimizationMemory, 2048u);
  // copyUpdatesToFolder true lands in m_word48 and retranslation mode 2 lands in m_word64.
  EXPECT_EQ(product.m_struct517F70A1.m_word48, 1u);
  EXPECT_EQ(product.m_struct517F70A1.m_word64, 2u);
  EXPECT_EQ(product.m_struct6A9DB19A.m_word48, 1u);
  EXPECT_EQ(product.m_struct6A9DB19A.m_word52, 0u) << "only approved updates: the product's no-approval switch is off";
  // The sources field was marked mandatory but not with its second flag, so only the mandatory
  // mask bit is set.
  EXPECT_TRUE(sources.TestPolicyBit(sources.m_mandatoryMask, &sources.m_sources));
  EXPECT_FALSE(sources.TestPolicyBit(sources.m_lockedMask, &sources.m_sources));
  EXPECT_TRUE(product.m_struct6A9DB19A.TestPolicyBit(product.m_struct6A9DB19A.m_mandatoryMask,
                                                      &product.m_struct6A9DB19A.m_word52));

  // The mobile mode was dropped on write, so the expected read keeps a default mobile mode.
  up::Settings expected;
  expected.local = settings.local;
  EXPECT_EQ(Json(Read()), Json(expected));
  const up::Settings read = Read();
  // Some of the defaults that the mobile mode reads as, spelled out.
  EXPECT_TRUE(read.mobile.updateBases.QXPOLV_Val);
  EXPECT_EQ(read.mobile.memoryRequeriedForDiskIoOptimization.QXPOLV_Val, 640u);
  EXPECT_TRUE(read.mobile.sources.QXPOLV_Val.empty());

  // Any non-zero source switch reads as enabled; the no-approval switch reads inverted.
  Settings<cUpdaterTaskSettings>().m_struct3044E9DE.m_sources[1].m_enabled = 7;
  // Turning the no-approval switch on must read back as installOnlyApprovedUpdates false.
  Settings<cUpdaterTaskSettings>().m_struct6A9DB19A.m_word52 = 1;
  const up::Settings changed = Read();
  EXPECT_TRUE(changed.local.sources.QXPOLV_Val[1].enabled);
  EXPECT_FALSE(changed.local.installOnlyApprovedUpdates.QXPOLV_Val);
}

TEST_F(UpdaterConverter, ATwoModeRecordTakesEachModeIntoItsOwnRecord) {
  // A record with two modes: the local mode goes to the first sub-record and the mobile mode to
  // the second.
  cGroupUpdateTaskSettings& product = Settings<cGroupUpdateTaskSettings>();
  up::Settings settings;
  settings.local = Mode(u"local region");
  settings.mobile = Mode(u"mobile region");
  // The mobile mode is made to differ from the local one in three fields, so each sub-record can
  // be told apart.
  settings.mobile.sources.QXPOLV_Val.clear();
  settings.mobile.retranslationMode.QXPOLV_Val = static_cast<decltype(settings.mobile.retranslationMode.QXPOLV_Val)>(1);
  settings.mobile.installOnlyApprovedUpdates.QXPOLV_Val = false;
  Apply(settings);
  EXPECT_EQ(product.m_firstUpdateSettings.m_struct3044E9DE.m_sources.count(), 2u);
  EXPECT_EQ(product.m_secondUpdateSettings.m_struct3044E9DE.m_sources.count(), 0u);
  EXPECT_EQ(product.m_secondUpdateSettings.m_struct517F70A1.m_word64, 1u);
  // installOnlyApprovedUpdates false is stored inverted as 1.
  EXPECT_EQ(product.m_secondUpdateSettings.m_struct6A9DB19A.m_word52, 1u);
  // Unlike the single-mode case, the whole structure, mobile mode included, comes back unchanged.
  EXPECT_EQ(Json(Read()), Json(settings));
}

// The rows of one mode over its product record; `n` tells the values of the two modes apart.
template <typename ModeOf>
void AddModeRows(DistinctFieldTable<up::Settings>& table, ModeOf mode, cUpdaterTaskSettings& record, uint32_t n) {
  // The three product structs that one mode's fields are spread across.
  cStruct3044E9DE& sources = record.m_struct3044E9DE;
  cStruct517F70A1& copy = record.m_struct517F70A1;
  cStruct6A9DB19A& modules = record.m_struct6A9DB19A;
  const std::u16string tag = n == 1 ? u"local" : u"mobile";
  // Builds a setter that writes the given text into a settings string field.
  const auto text = [](std::u16string value) {
    return [value](qor::string16_t& field) { field = qor::string16_t(value.data(), value.size()); };
  };
  const auto expectText = [](std::u16string value) {
    return [value](const qor::string16_t& field) { EXPECT_EQ(Wide(field), value); };
  };
  // Builds a setter that writes the given text into a product string field.
  const auto productText = [](std::u16string value) {
    return [value](cStringObj& field) { field = cStringObj(value.c_str()); };
  };
  const auto expectProductText = [](std::u16string value) {
    return [value](const cStringObj& field) { EXPECT_EQ(Text(field), value); };
  };
  // Plain rows give a settings value and the product value it must become. AddWith rows instead
  // give a settings setter, a product check, a product setter and a check on the read settings, in
  // that order.
  table
      .AddWith(
          "sources", [mode](auto& s) -> auto& { return mode(s).sources; },
          [&] { return FieldOf(sources, sources.m_sources); },
          [tag, n](auto& list) {
            list.clear();
            // Local uses type 5 and mobile uses type 4, which the table maps to 2 and 17.
            list.push_back(Source(true, u"https://" + tag, n == 1 ? 5 : 4));
          },
          [tag, n](const cVector<cStruct3C8A8EAD>& list) {
            ASSERT_EQ(list.count(), 1u);
            EXPECT_EQ(list[0].m_enabled, 1u);
            EXPECT_EQ(Text(list[0].m_path), u"https://" + tag);
            EXPECT_EQ(list[0].m_type, n == 1 ? 2u : 17u);
          },
          [tag, n](cVector<cStruct3C8A8EAD>& list) {
            ASSERT_EQ(list.resize(1), 0);
            list[0].m_enabled = 1;
            list[0].m_path = cStringObj((u"\\\\share\\" + tag).c_str());
            // Product type 16 must read as 3 and product type 3 as 2, matching the checks below.
            list[0].m_type = n == 1 ? 16u : 3u;
          },
          [tag, n](const auto& list) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_TRUE(list[0].enabled);
            EXPECT_EQ(Wide(list[0].path), u"\\\\share\\" + tag);
            EXPECT_EQ(static_cast<uint32_t>(list[0].type), n == 1 ? 3u : 2u);
          })
      .Add(
          "useRegion", [mode](auto& s) -> auto& { return mode(s).useRegion; },
          [&] { return FieldOf(sources, sources.m_useRegion); }, true, 1u)
      .AddWith(
          "region", [mode](auto& s) -> auto& { return mode(s).region; },
          [&] { return FieldOf(sources, sources.m_region); }, text(tag + u" region"),
          expectProductText(tag + u" region"), productText(tag + u" read region"), expectText(tag + u" read region"))
      .Add(
          "updateBases", [mode](auto& s) -> auto& { return mode(s).updateBases; },
          [&] { return FieldOf(sources, sources.m_updateBases); }, false, 0u)
      .Add(
          "useDiskIoOptimization", [mode](auto& s) -> auto& { return mode(s).useDiskIoOptimization; },
          [&] { return FieldOf(sources, sources.m_useDiskIoOptimization); }, true, 1u)
      .Add(
          "memoryRequeriedForDiskIoOptimization",
          [mode](auto& s) -> auto& { return mode(s).memoryRequeriedForDiskIoOptimization; },
          [&] { return FieldOf(sources, sources.m_diskIoOptimizationMemory); }, 2048u * n, 2048u * n)
      .Add(
          "copyUpdatesToFolder", [mode](auto& s) -> auto& { return mode(s).copyUpdatesToFolder; },
          [&] { return FieldOf(copy, copy.m_word48); }, true, 1u)
      .Add(
          "retranslationMode", [mode](auto& s) -> auto& { return mode(s).retranslationMode; },
          [&] { return FieldOf(copy, copy.m_word64); }, n, n)
      .AddWith(
          "copyUpdatesToFolderPath", [mode](auto& s) -> auto& { return mode(s).copyUpdatesToFolderPath; },
          [&] { return FieldOf(copy, copy.m_timeStampText); }, text(u"C:\\" + tag), expectProductText(u"C:\\" + tag),
          productText(u"D:\\" + tag), expectText(u"D:\\" + tag))
      .Add(
          "downloadUpdatesOfApplicationModules",
          [mode](auto& s) -> auto& { return mode(s).downloadUpdatesOfApplicationModules; },
          [&] { return FieldOf(modules, modules.m_word48); }, true, 1u)
      // The product keeps the opposite: whether updates need no approval.
      .Add(
          "installOnlyApprovedUpdates", [mode](auto& s) -> auto& { return mode(s).installOnlyApprovedUpdates; },
          [&] { return FieldOf(modules, modules.m_word52); }, true, 0u);
}

TEST_F(UpdaterConverter, EachFieldOfBothModesTravelsWithItsOwnValueAndFlags) {
  cGroupUpdateTaskSettings& product = Settings<cGroupUpdateTaskSettings>();
  DistinctFieldTable<up::Settings> table;
  AddModeRows(
      table, [](auto& s) -> auto& { return s.local; }, product.m_firstUpdateSettings, 1);
  AddModeRows(
      table, [](auto& s) -> auto& { return s.mobile; }, product.m_secondUpdateSettings, 2);
  // The table drives every row through Apply and Read on the same store.
  table.Check([&](const up::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(UpdaterConverter, AnEmptySourceListEmptiesTheProductListAndStillSetsItsBits) {
  cUpdaterTaskSettings& product = Settings<cUpdaterTaskSettings>();
  up::Settings settings;
  settings.local = Mode(u"region");
  // The first write fills the list, so the second write must actively empty it.
  Apply(settings);
  settings.local.sources.QXPOLV_Val.clear();
  settings.local.sources.QXPOLV_Mnd = false;
  // The flags change along with the list, to show the bits follow the flags even when there are no
  // entries.
  settings.local.sources.QXPOLV_ValLck = true;
  Apply(settings);
  const cStruct3044E9DE& sources = product.m_struct3044E9DE;
  EXPECT_TRUE(sources.m_sources.empty());
  EXPECT_FALSE(sources.TestPolicyBit(sources.m_mandatoryMask, &sources.m_sources));
  EXPECT_TRUE(sources.TestPolicyBit(sources.m_lockedMask, &sources.m_sources));
}

TEST_F(UpdaterConverter, BothEnumTablesHoldInBothDirections) {
  cUpdaterTaskSettings& product = Settings<cUpdaterTaskSettings>();
  // Gives the product a slot so readSource can set a type directly.
  ASSERT_EQ(product.m_struct3044E9DE.m_sources.resize(1), 0);
  // Stores a raw product type and returns the settings type that Read maps it to.
  const auto readSource = [&](uint32_t value) {
    return ReadHolding(product.m_struct3044E9DE.m_sources[0].m_type, value,
                       [&] { return static_cast<uint32_t>(Read().local.sources.QXPOLV_Val[0].type); });
  };
  // Applies one source with the given settings type and returns what the product stored.
  const auto writeSource = [&](uint32_t value) {
    up::Settings settings;
    settings.local.sources.QXPOLV_Val.push_back(Source(true, u"", value));
    Apply(settings);
    return product.m_struct3044E9DE.m_sources[0].m_type;
  };
  const auto readMode = [&](uint32_t value) {
    return ReadHolding(product.m_struct517F70A1.m_word64, value,
                       [&] { return static_cast<uint32_t>(Read().local.retranslationMode.QXPOLV_Val); });
  };
  const auto writeMode = [&](uint32_t value) {
    up::Settings settings;
    settings.local.retranslationMode.QXPOLV_Val = static_cast<decltype(settings.local.retranslationMode.QXPOLV_Val)>(value);
    Apply(settings);
    return product.m_struct517F70A1.m_word64;
  };
  // Each pair is {product value, settings value}; for example {2, 5} stores settings type 5 as
  // product type 2. The counts and direction strings are passed to ExpectEnumTable as they stand.
  const EnumTableCase tables[] = {
      {"source type",
       {{0, 0}, {1, 1}, {2, 5}, {3, 2}, {16, 3}, {17, 4}},
       readSource,
       writeSource,
       4,
       "unsigned int -> enum dremo_settings_compatibility::orvo::Updater::UpdaterSourceType",
       6,
       "enum dremo_settings_compatibility::orvo::Updater::UpdaterSourceType -> unsigned int"},
      {"retranslation mode",
       {{0, 0}, {1, 1}, {2, 2}},
       readMode,
       writeMode,
       3,
       "unsigned int -> enum dremo_settings_compatibility::orvo::Updater::RetranslationModeType",
       3,
       "enum dremo_settings_compatibility::orvo::Updater::RetranslationModeType -> unsigned int"},
  };
  for (const EnumTableCase& table : tables) ExpectEnumTable(table);
}

TEST_F(UpdaterConverter, ASourceListTheHeapRefusesKeepsTheOldList) {
  cUpdaterTaskSettings& product = Settings<cUpdaterTaskSettings>();
  up::Settings settings;
  settings.local = Mode(u"region");
  // Baseline with two sources; the write under test adds a third of type 0.
  settings_before_ = settings;
  settings.local.sources.QXPOLV_Val.push_back(Source(true, u"https://more", 0));
  // Each block the write asks for is refused in turn. While the new list is being built the
  // old one stays whole and nothing is left behind; once it is in place, later refusals find
  // it complete.
  bool listRefused = false;
  // Turns a refused allocation into false, so the sweep can still check the store afterwards.
  const auto apply = [&] {
    try {
      Apply(settings);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), [&] { Apply(settings_before_); }, apply,
      [&](const allocation_sweep::Point& point, bool applied) {
        const cVector<cStruct3C8A8EAD>& list = product.m_struct3044E9DE.m_sources;
        // A failed write that leaves two entries must have kept the old list intact, with its
        // second source still stored as 3, and leaked no block.
        if (!applied && list.count() == 2) {
          listRefused = true;
          EXPECT_EQ(list[1].m_type, 3u);
          EXPECT_TRUE(point.leaves_no_block());
          return;
        }
        // Otherwise the new list is in place, with the added type 0 stored as 0.
        ASSERT_EQ(list.count(), 3u);
        EXPECT_EQ(list[2].m_type, 0u);
      });
  EXPECT_TRUE(good.outcome);
  // Ensures at least one refusal happened while the list was being built.
  EXPECT_TRUE(listRefused);
}

TEST_F(UpdaterConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  // The group record gives the Updater profile two modes, so both survive the manager's round
  // trip.
  Settings<cGroupUpdateTaskSettings>();
  up::Settings settings;
  settings.local = Mode(u"local");
  settings.mobile = Mode(u"mobile");
  const qor::any_struct_t applied = Holding(settings_id, settings);
  // The manager dispatches by settings_id instead of calling the converter directly.
  dsc::SettingsManager manager = RealManager(2);
  manager.ApplySettings(applied, store_);
  EXPECT_EQ(SettingsRoundTripTest::Json(manager.GetSettings(settings_id, store_)), SettingsRoundTripTest::Json(applied));

  // A second profile, which the task route must write instead of the Updater profile.
  ASSERT_EQ(store_.profiles["UpdateTask"].m_settings.m_settingsObject.create(cGroupUpdateTaskSettings::ser_id), 0);
  // A distinct region shows which profile the task route wrote.
  settings.mobile.region.QXPOLV_Val = u"task";
  const qor::any_struct_t task = Holding(settings_id, settings);
  EXPECT_EQ(SettingsRoundTripTest::Json(TaskRoundTrip(task, "UpdateTask", "updater")), SettingsRoundTripTest::Json(task));
  EXPECT_EQ(Read().mobile.region.QXPOLV_Val, qor::string16_t(u"mobile")) << "the task's own profile took the settings";
}

}  // namespace
