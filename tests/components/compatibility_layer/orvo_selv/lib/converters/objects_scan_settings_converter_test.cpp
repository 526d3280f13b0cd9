#include "converters/objects_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "converters/ods_settings_conversion.h"
#include "enum_table_check.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "scan_entry_enums.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::ObjectsScanSettingsConverter;
namespace ObjectsScan = dremo_settings_compatibility::orvo::ObjectsScan;

std::string Narrow(const qor::string16_t& text) {
  std::string out;
  for (const char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

void SetBytes(cODSSettings& ods, const std::string& bytes) {
  ASSERT_EQ(ods.m_userData.resize(static_cast<uint32_t>(bytes.size())), 0);
  std::copy(bytes.begin(), bytes.end(), ods.m_userData.begin());
}

std::string Bytes(const cODSSettings& ods) { return std::string(ods.m_userData.begin(), ods.m_userData.end()); }

class ObjectsScanConverter : public ProductStructuresTest {
 protected:
  ObjectsScanConverter() {
    for (const char* name : {"Scan_Objects", "Scan_Removable_Drive"})
      EXPECT_EQ(store_.profiles[name].m_settings.m_settingsObject.create(cODSSettings::ser_id), 0);
    for (const char* name : {"Scan_Objects", "Scan_Removable_Drive"})
      Ods(name).m_heuristicLevel = 3;
  }

  cODSSettings& Ods(const char* name) {
    return *static_cast<cODSSettings*>(store_.profiles[name].m_settings.m_settingsObject.get());
  }
  static ProfileInfo Profile(const char* name) {
    return ProfileInfo(qor::string8_t(name), qor::string8_t("ods"), true, false);
  }
  ObjectsScan::Settings Get(const char* name) {
    return ObjectsScanSettingsConverter::GetSettings(converter_, store_, Profile(name));
  }
  void Apply(const ObjectsScan::Settings& s, const char* name) {
    ObjectsScanSettingsConverter::ApplySettings(converter_, s, store_, Profile(name));
  }

  static ObjectsScan::Settings Sample() {
    ObjectsScan::Settings s;
    s.enabled = {true, true, false};
    ObjectsScan::ScanObject object;
    object.enabled = true;
    object.type = 4;
    object.path = qor::string16_t(u"C:\\data");
    object.recursive = true;
    object.settings.scanAction = 3;
    object.settings.ordinaryArchivesScanMode = 1;
    object.settings.excludeFilesList.push_back(qor::string16_t(u"a.txt"));
    object.settings.detectedObjectTypes.trojans = false;
    s.scanScope.QXPOLV_Val.push_back(object);
    s.scanScope.QXPOLV_Mnd = true;
    s.heuristicLevel = {2, false, true};
    s.isCriticalAreaScan = {true, true, true};
    s.backgroundMode = {true, false, false};
    return s;
  }

  CatalogueHost host_;
  ObjectsScanSettingsConverter converter_{host_.locator.get()};
  ProfileStore store_;
};

TEST_F(ObjectsScanConverter, OtherProfilesKeepEveryObjectSettingAndNeverTheEnableSwitch) {
  store_.profiles["Scan_Objects"].m_settings.m_enabled = 1;
  Apply(Sample(), "Scan_Objects");
  EXPECT_EQ(store_.profiles["Scan_Objects"].m_settings.m_enabled, 1u);
  const ObjectsScan::Settings read = Get("Scan_Objects");
  EXPECT_FALSE(read.enabled.QXPOLV_Val);
  EXPECT_FALSE(read.enabled.QXPOLV_Mnd);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  const ObjectsScan::ScanObject& object = read.scanScope.QXPOLV_Val[0];
  EXPECT_EQ(object.type, 4u);
  EXPECT_EQ(object.settings.scanAction, 3u);
  EXPECT_EQ(object.settings.ordinaryArchivesScanMode, 1u);
  ASSERT_EQ(object.settings.excludeFilesList.size(), 1u);
  EXPECT_FALSE(object.settings.detectedObjectTypes.trojans);
  EXPECT_TRUE(read.scanScope.QXPOLV_Mnd);
  EXPECT_EQ(read.heuristicLevel.QXPOLV_Val, 2u);
  EXPECT_TRUE(read.backgroundMode.QXPOLV_Val);
  // The critical-area scan keeps its value, never its flags.
  EXPECT_TRUE(read.isCriticalAreaScan.QXPOLV_Val);
  EXPECT_FALSE(read.isCriticalAreaScan.QXPOLV_Mnd);
  EXPECT_FALSE(read.isCriticalAreaScan.QXPOLV_ValLck);
}

TEST_F(ObjectsScanConverter, TheRemovableDriveUsesTheSwitchAndDropsObjectSettings) {
  Apply(Sample(), "Scan_Removable_Drive");
  EXPECT_EQ(store_.profiles["Scan_Removable_Drive"].m_settings.m_enabled, 1u);
  EXPECT_EQ(Ods("Scan_Removable_Drive").m_scanObjects.count(), 0u);
  const ObjectsScan::Settings read = Get("Scan_Removable_Drive");
  EXPECT_TRUE(read.enabled.QXPOLV_Val);
  EXPECT_TRUE(read.enabled.QXPOLV_Mnd);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  const ObjectsScan::ScanObject& object = read.scanScope.QXPOLV_Val[0];
  EXPECT_TRUE(object.recursive);
  EXPECT_EQ(object.type, 4u);
  EXPECT_EQ(object.settings.scanAction, 2u) << "the default settings";
  EXPECT_TRUE(object.settings.detectedObjectTypes.trojans);
}

TEST_F(ObjectsScanConverter, TheTaskEntriesWorkOnTheTasksProfileAndThePlainOnesOnScanObjects) {
  using Binding = dremo_settings_compatibility::ConverterFor<0x09cd4838>;
  Binding::ApplyTask(converter_, Sample(), store_, qor::string8_t("Scan_Removable_Drive"));
  EXPECT_EQ(store_.written, std::vector<std::string>{"Scan_Removable_Drive"});
  EXPECT_EQ(Ods("Scan_Removable_Drive").m_aScanObjects.count(), 1u);
  EXPECT_TRUE(Binding::ReadTask(converter_, store_, Profile("Scan_Removable_Drive")).enabled.QXPOLV_Val);

  Binding::Apply(converter_, Sample(), store_);
  EXPECT_EQ(store_.written, (std::vector<std::string>{"Scan_Removable_Drive", "Scan_Objects"}));
  EXPECT_EQ(Ods("Scan_Objects").m_scanObjects.count(), 1u);
  const ObjectsScan::Settings read = Binding::Read(converter_, store_);
  EXPECT_FALSE(read.enabled.QXPOLV_Val);
  ASSERT_EQ(read.scanScope.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(read.scanScope.QXPOLV_Val[0].settings.scanAction, 3u);
}

TEST_F(ObjectsScanConverter, ScanActionFiveIsRefusedAndOldObjectsAreTracedAndCleared) {
  ObjectsScan::Settings s = Sample();
  s.scanScope.QXPOLV_Val[0].settings.scanAction = 5;
  try {
    Apply(s, "Scan_Objects");
    FAIL() << "no failure";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(e.line(), 84);
    EXPECT_EQ(Narrow(e.message()), "unexpected scan action: 5");
  }
  ASSERT_NE(Ods("Scan_Objects").m_aScanObjects.append(), nullptr);
  Apply(Sample(), "Scan_Objects");
  EXPECT_EQ(Ods("Scan_Objects").m_aScanObjects.count(), 0u);
  EXPECT_EQ(host_.tracer->texts(300).size(), 1u);
}

TEST_F(ObjectsScanConverter, UserDataReadsFalseForEmptyOrGarbageBytes) {
  cODSSettings& ods = Ods("Scan_Objects");
  EXPECT_FALSE(product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan);
  SetBytes(ods, "{not json");
  const auto data = product::antimalware::GetOdsUserData(host_.locator.get(), ods);
  EXPECT_FALSE(data.isCriticalAreaScan);
  EXPECT_FALSE(data.reserved);
  EXPECT_FALSE(host_.tracer->texts(300).empty());
}

TEST_F(ObjectsScanConverter, UserDataThatCannotBeWrittenKeepsTheBytesAndFailsTheApply) {
  cODSSettings& ods = Ods("Scan_Objects");
  ASSERT_EQ(product::antimalware::SetOdsUserData(host_.locator.get(), ods, {false, true}), 0);
  const std::string before = Bytes(ods);
  ASSERT_FALSE(before.empty());

  constexpr qor::result_t refused = qor::make_result(0x80004005);
  host_.storage->fail_writer_creation(refused);
  EXPECT_EQ(product::antimalware::SetOdsUserData(host_.locator.get(), ods, {false, false}), refused);
  EXPECT_EQ(Bytes(ods), before);
  const std::vector<std::string> traces = host_.tracer->texts(300);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("product::antimalware::SetOdsUserData"), std::string::npos) << traces[0];

  try {
    Apply(ObjectsScan::Settings(), "Scan_Objects");
    FAIL() << "no failure";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.line(), 327);
    EXPECT_EQ(e.result(), refused);
  }
  EXPECT_EQ(Bytes(ods), before);
  host_.storage->fail_writer_creation(0);
  EXPECT_TRUE(Get("Scan_Objects").isCriticalAreaScan.QXPOLV_Val);
}

TEST_F(ObjectsScanConverter, LackOfMemoryWhileReadingUserDataIsNeverReadAsSwitchedOff) {
  cODSSettings& ods = Ods("Scan_Objects");
  // Long enough that every copy of the text takes a block of its own.
  SetBytes(ods, "{\"isCriticalAreaScan\": true, \"reserved\": false}" + std::string(200, ' '));
  // The flag read, or nothing when the read ran out of memory.
  const auto read = [&]() -> std::optional<bool> {
    try {
      return product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  };
  bool refused = false;
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), [] {}, read, [&](const allocation_sweep::Point&, const std::optional<bool>& scan) {
        if (!scan) refused = true;
        if (scan) {
          EXPECT_TRUE(*scan);
        }
      });
  EXPECT_EQ(good.outcome, std::optional<bool>(true));
  EXPECT_TRUE(refused);
}

TEST_F(ObjectsScanConverter, EnumTablesHoldTheirRowsBothWaysAndNameTheirTypesOnFailure) {
  using Entry = ScanEntryEnums<ObjectsScanSettingsConverter, ObjectsScan::ScanObject>;
  const auto readLevel = [&](uint32_t product) {
    return ReadHolding(Ods("Scan_Objects").m_heuristicLevel, product,
                       [&] { return static_cast<uint32_t>(Get("Scan_Objects").heuristicLevel.QXPOLV_Val); });
  };
  const auto writeLevel = [&](uint32_t value, uint32_t cODSSettings::*member) {
    ObjectsScan::Settings s;
    s.heuristicLevel.QXPOLV_Val = value;
    Apply(s, "Scan_Objects");
    return Ods("Scan_Objects").*member;
  };
  const EnumTableCase cases[] = {
      {"scan object type",
       {{15, 4}, {18, 6},  {19, 7},  {20, 8},  {22, 9}, {23, 10}, {32, 11}, {5, 1},  {4, 14},
        {17, 15}, {11, 16}, {14, 17}, {6, 18},  {0, 19}, {12, 20}, {3, 21},  {2, 22}, {1, 0},
        {7, 2},  {8, 23},  {9, 25},  {10, 24}, {33, 12}, {34, 13}, {21, 3},  {16, 5}, {35, 26}},
       Entry::ReadType,
       Entry::WriteType,
       13, "unsigned int -> enum dremo_settings_compatibility::orvo::ObjectsScan::ScanObjectType", 27,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanObjectType -> unsigned int"},
      {"scan filter",
       {{1, 0}, {0, 1}, {2, 2}},
       Entry::ReadFilter,
       Entry::WriteFilter,
       3, "enum enScanFilter -> enum dremo_settings_compatibility::orvo::ObjectsScan::ScanFilter", 3,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::ScanFilter -> enum enScanFilter"},
      {"heuristic level",
       {{10, 2}, {3, 1}, {1, 0}},
       readLevel,
       [&](uint32_t c) { return writeLevel(c, &cODSSettings::m_heuristicLevel); },
       5, "unsigned int -> enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel", 3,
       "enum dremo_settings_compatibility::orvo::ObjectsScan::HeuristicLevel -> unsigned int"},
      {"second heuristic level",
       {{5, 2}, {3, 1}, {1, 0}},
       nullptr,
       [&](uint32_t c) { return writeLevel(c, &cODSSettings::m_secondHeuristicLevel); },
       0, nullptr, 0, nullptr},
  };
  for (const EnumTableCase& table : cases) ExpectEnumTable(table);
}

}  // namespace
