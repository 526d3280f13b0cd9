/*
 * Tests the remediation engine converter, which maps the single enabled switch of
 * RemediationEngine settings onto the profile record's m_enabled value and onto its mandatory and
 * locked policy bits. Settings travel two ways: through a SettingsManager built for a settings
 * type with the dispatch routes, and through direct static calls on the converter. The fixture's
 * ProfileStore holds the RemediationEngine profile, whose record starts enabled, and it counts
 * saves and written profile names. The host's allocator is checked for blocks left unfreed.
 */
#include "converters/remediation_engine_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_host.h"
#include "converter_bindings.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "settings_dispatch.h"

namespace {

using dremo_settings_compatibility::SettingsDispatch;
using dremo_settings_compatibility::SettingsManager;
using dremo_settings_compatibility::SettingsType;
using dremo_settings_compatibility::orvo::RemediationEngineSettingsConverter;
using RemediationSettings = dremo_settings_compatibility::orvo::RemediationEngine::Settings;

// Settings id used both to create the settings object and to find the converter's entry among the
// supported settings.
constexpr uint32_t remediation_engine = 0x609e877e;

class RemediationEngineConverter : public ProductStructuresTest {
 protected:
  // Starts enabled, so a test that writes false shows a real change.
  RemediationEngineConverter() { record_.m_enabled = 1; }

  // The manager routes by settings id through the dispatch table; the type decides which entries
  // it lists.
  SettingsManager Manager(uint32_t type) {
    return SettingsManager(host_.services(), SettingsType(type),
                           SettingsDispatch<dremo_settings_compatibility::ConverterFor>::routes);
  }

  // Both helpers test the policy bit belonging to m_enabled in the given mask, so they reflect
  // exactly the flags the converter wrote.
  bool Mandatory() const { return record_.TestPolicyBit(record_.m_mandatoryMask, &record_.m_enabled); }
  bool Locked() const { return record_.TestPolicyBit(record_.m_lockedMask, &record_.m_enabled); }

  CatalogueHost host_{locator_, provider_};
  ProfileStore store_;
  // The profile holds no component settings: the converter needs none.
  cTmProfileSettings& record_ = store_.profiles["RemediationEngine"].m_settings;
};

// Every combination of value, mandatory and locked, under each type that lists the converter, must
// be written to the record and read back unchanged. No save and no leaked block may result.
TEST_F(RemediationEngineConverter, TheEnableSwitchTravelsWithItsFlagsUnderEveryTypeThatListsIt) {
  for (const uint32_t type : {1u, 2u, 4u, 5u, 6u})
    for (const bool value : {false, true})
      for (const bool mandatory : {false, true})
        for (const bool locked : {false, true}) {
          SCOPED_TRACE(testing::Message() << "type " << type << ", " << value << mandatory << locked);
          SettingsManager manager = Manager(type);
          // CreateSettingsObject allocates the settings structure for this id, which is then cast
          // to the known layout and filled.
          qor::any_struct_t applied = compatibility_layer::CreateSettingsObject(host_.services(), remediation_engine);
          auto& settings = *static_cast<RemediationSettings*>(applied.object());
          settings.enabled.QXPOLV_Val = value;
          settings.enabled.QXPOLV_Mnd = mandatory;
          settings.enabled.QXPOLV_ValLck = locked;
          manager.ApplySettings(applied, store_);
          EXPECT_EQ(record_.m_enabled, value ? 1u : 0u);
          EXPECT_EQ(Mandatory(), mandatory);
          EXPECT_EQ(Locked(), locked);

          const qor::any_struct_t read = manager.GetSettings(remediation_engine, store_);
          const auto& back = static_cast<const RemediationSettings*>(read.object())->enabled;
          EXPECT_EQ(back.QXPOLV_Val, value);
          EXPECT_EQ(back.QXPOLV_Mnd, mandatory);
          EXPECT_EQ(back.QXPOLV_ValLck, locked);
        }
  // Neither applying nor reading through the manager saves the store.
  EXPECT_EQ(store_.saves, 0u);
  EXPECT_EQ(host_.allocator->live_blocks(), 0);
}

// Any non-zero value reads as enabled. Writing false stores 0 while still setting both policy
// bits, and the direct ApplySettings writes the named profile exactly once.
TEST_F(RemediationEngineConverter, AnyNonZeroSwitchReadsTrueAndWritingFalseStoresZero) {
  record_.m_enabled = 7;
  RemediationEngineSettingsConverter converter(host_.services());
  const dremo_settings_compatibility::ProfileInfo profile(qor::string8_t("RemediationEngine"), qor::string8_t(""), true,
                                                          false);
  EXPECT_TRUE(RemediationEngineSettingsConverter::GetSettings(converter, store_, profile).enabled.QXPOLV_Val);

  RemediationSettings settings;
  settings.enabled.QXPOLV_Val = false;
  settings.enabled.QXPOLV_Mnd = true;
  settings.enabled.QXPOLV_ValLck = true;
  RemediationEngineSettingsConverter::ApplySettings(converter, settings, store_, qor::string8_t("RemediationEngine"));
  EXPECT_EQ(record_.m_enabled, 0u);
  EXPECT_TRUE(Mandatory());
  EXPECT_TRUE(Locked());
  EXPECT_EQ(store_.written, std::vector<std::string>{"RemediationEngine"});
}

// Of types 0 to 6, only 0 and 3 omit the entry. Each listed entry names one required dependent
// profile, giving both its name and its type.
TEST_F(RemediationEngineConverter, IsListedExactlyForTypesOneTwoFourFiveAndSixWithItsProfile) {
  for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(type);
    const auto all = Manager(type).GetSupportedSettings();
    std::vector<const dremo_settings_compatibility::SettingsInfo*> list;
    for (const auto& entry : all)
      if (entry.id == remediation_engine) list.push_back(&entry);
    const bool listed = type != 0 && type != 3;
    ASSERT_EQ(list.size(), listed ? 1u : 0u);
    if (!listed) continue;
    ASSERT_EQ(list[0]->dependentProfiles.size(), 1u);
    const auto& profile = list[0]->dependentProfiles[0];
    EXPECT_EQ(std::string(profile.name.data(), profile.name.size()), "RemediationEngine");
    EXPECT_EQ(std::string(profile.type.data(), profile.type.size()), "remediation_engine");
    EXPECT_TRUE(profile.required);
  }
}

// With no profiles left, GetSettings throws the store's missing_profile result. The allocator
// check shows the throw frees what the call allocated.
TEST_F(RemediationEngineConverter, AMissingProfileFailsAsTheAccessSays) {
  store_.profiles.clear();
  try {
    Manager(1).GetSettings(remediation_engine, store_);
    ADD_FAILURE() << "no exception";
  } catch (const qor::ResultCodeException& e) {
    EXPECT_EQ(e.result(), ProfileStore::missing_profile);
  }
  EXPECT_EQ(host_.allocator->live_blocks(), 0);
}

}  // namespace
