/*
 * Binds one settings id to a test converter that reads and writes a single flagged policy value in
 * a profile's task settings, then drives it through a SettingsManager. Applied values must read
 * back with their mandatory and locked flags, and only the bound id may be listed and served.
 * Manager<RoundTripBinding> builds the manager from this template, so only the specialized id gets
 * Make, Read and Apply.
 */
#include <gtest/gtest.h>

#include "components/compatibility_layer/policy_value_conversion.h"
#include "components/compatibility_layer/settings_helper.h"
#include "manager_fixture.h"

namespace {

using dremo_settings_compatibility::IProfileSettingsAccess;
using dremo_settings_compatibility::SettingsManager;
using RemediationSettings = dremo_settings_compatibility::orvo::RemediationEngine::Settings;

constexpr uint32_t remediation_engine = 0x609e877e;
const qor::string8_t profile_name("RemediationEngine");

// Keeps the remediation engine's switch in the last word of the product's task settings.
struct RemediationTestConverter {
  explicit RemediationTestConverter(qor::IServiceLocator*) {}
};

template <uint32_t Id>
struct RoundTripBinding;

template <>
struct RoundTripBinding<remediation_engine> {
  static RemediationTestConverter Make(qor::IServiceLocator* locator) { return RemediationTestConverter(locator); }

  // Reads the task settings without asking for write access and copies m_word44, value and flags
  // together, into enabled; every other field keeps its default-constructed state.
  static RemediationSettings Read(RemediationTestConverter&, IProfileSettingsAccess& context) {
    cTaskSettingsBase& product = compatibility_layer::GetSettings<cTaskSettingsBase>(context, profile_name);
    tq_qor::StructContext<cTaskSettingsBase> structure(product);
    RemediationSettings settings;
    ReadPolicyValue(settings.enabled, structure.Field(product.m_word44));
    return settings;
  }

  // GetSettingsForWrite makes the store record the profile as written, which the round-trip test
  // checks by name.
  static void Apply(RemediationTestConverter&, const RemediationSettings& settings, IProfileSettingsAccess& context) {
    cTaskSettingsBase& product = compatibility_layer::GetSettingsForWrite<cTaskSettingsBase>(context, profile_name);
    tq_qor::StructContext<cTaskSettingsBase> structure(product);
    WritePolicyValue(structure.Field(product.m_word44), settings.enabled);
  }
};

class RoundTrip : public ManagerTest {
 protected:
  // Read and Apply cast this object to cTaskSettingsBase, so it must exist before any manager
  // call; the test expects create to answer 0.
  RoundTrip() { EXPECT_EQ(store_.profiles["RemediationEngine"].m_settings.m_settingsObject.create(cTaskSettingsBase::ser_id), 0); }
};

TEST_F(RoundTrip, AppliedSettingsReadBackWithTheirFlags) {
  SettingsManager manager = Manager<RoundTripBinding>(1);
  // Eight runs cover every combination of value, mandatory and locked; written is cleared each
  // time so the checks see only this run's writes.
  for (const bool value : {true, false})
    for (const bool mandatory : {false, true})
      for (const bool locked : {false, true}) {
        SCOPED_TRACE(testing::Message() << value << mandatory << locked);
        store_.written.clear();
        qor::any_struct_t applied = Hold(remediation_engine);
        auto& settings = *static_cast<RemediationSettings*>(applied.object());
        settings.enabled.QXPOLV_Val = value;
        settings.enabled.QXPOLV_Mnd = mandatory;
        settings.enabled.QXPOLV_ValLck = locked;

        // Apply answers the dependent profiles without saving; the read that follows goes through
        // the same store, so the values must survive the write.
        const auto profiles = manager.ApplySettings(applied, store_);
        ASSERT_EQ(profiles.size(), 1u);
        EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), "RemediationEngine");
        EXPECT_EQ(std::string(profiles[0].type.data(), profiles[0].type.size()), "remediation_engine");
        EXPECT_TRUE(profiles[0].required);
        EXPECT_EQ(store_.written, std::vector<std::string>{"RemediationEngine"});
        EXPECT_EQ(store_.saves, 0u) << "saving is the caller's";

        const qor::any_struct_t read = manager.GetSettings(remediation_engine, store_);
        const auto& back = *static_cast<const RemediationSettings*>(read.object());
        EXPECT_EQ(back.enabled.QXPOLV_Val, value);
        EXPECT_EQ(back.enabled.QXPOLV_Mnd, mandatory);
        EXPECT_EQ(back.enabled.QXPOLV_ValLck, locked);
      }
}

TEST_F(RoundTrip, OnlyTheBoundIdIsListedAndServed) {
  // With only one id bound, types 1, 2, 4, 5 and 6 each list exactly that id, while types 0 and 3
  // list nothing.
  for (const uint32_t type : {1u, 2u, 4u, 5u, 6u}) {
    const auto list = Manager<RoundTripBinding>(type).GetSupportedSettings();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, remediation_engine);
  }
  EXPECT_TRUE(Manager<RoundTripBinding>(0).GetSupportedSettings().empty());
  EXPECT_TRUE(Manager<RoundTripBinding>(3).GetSupportedSettings().empty());
  // Asking for an id the binding lacks fails with a message that names the id in hex.
  EXPECT_EQ(RunOperation([&] { Manager<RoundTripBinding>(1).GetSettings(0xa33d34e0, store_); }).message,
            u"Unsupported settings id: 0xa33d34e0");
}

}  // namespace
