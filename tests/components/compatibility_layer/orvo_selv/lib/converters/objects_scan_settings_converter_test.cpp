#include "converters/objects_scan_settings_converter.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue_host.h"
#include "converters/ods_settings_conversion.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::ObjectsScanSettingsConverter;
namespace ObjectsScan = dremo_settings_compatibility::orvo::ObjectsScan;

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

TEST_F(ObjectsScanConverter, ScanActionFiveIsRefusedAndOldObjectsAreTracedAndCleared) {
  ObjectsScan::Settings s = Sample();
  s.scanScope.QXPOLV_Val[0].settings.scanAction = 5;
  try {
    Apply(s, "Scan_Objects");
    FAIL() << "no failure";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(e.line(), 84);
    std::string message;
    for (const char16_t c : e.message()) message.push_back(static_cast<char>(c));
    EXPECT_EQ(message, "unexpected scan action: 5");
  }
  ASSERT_NE(Ods("Scan_Objects").m_aScanObjects.append(), nullptr);
  Apply(Sample(), "Scan_Objects");
  EXPECT_EQ(Ods("Scan_Objects").m_aScanObjects.count(), 0u);
  EXPECT_EQ(host_.tracer->texts(300).size(), 1u);
}

TEST_F(ObjectsScanConverter, UserDataReadsFalseForEmptyOrGarbageBytes) {
  cODSSettings& ods = Ods("Scan_Objects");
  EXPECT_FALSE(product::antimalware::GetOdsUserData(host_.locator.get(), ods).isCriticalAreaScan);
  const std::string garbage = "{not json";
  ASSERT_EQ(ods.m_userData.resize(static_cast<uint32_t>(garbage.size())), 0);
  std::copy(garbage.begin(), garbage.end(), ods.m_userData.begin());
  const auto data = product::antimalware::GetOdsUserData(host_.locator.get(), ods);
  EXPECT_FALSE(data.isCriticalAreaScan);
  EXPECT_FALSE(data.reserved);
  EXPECT_FALSE(host_.tracer->texts(300).empty());
}

}  // namespace
