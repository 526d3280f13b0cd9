/*
 * Checks how DeviceControlInventorySettingsConverter carries the inventory settings between the
 * product record cDeviceControlInventorySettings, held in a profile of the test store, and the
 * compatibility structure inventory::Settings. The fixture's Read and Apply call the converter's
 * static GetSettings and ApplySettings for a named profile. Fields builds a DistinctFieldTable
 * that gives every field a value and policy flags of its own, so a value or flag written to the
 * wrong member shows. The tests then cover strategy values outside the enum table, how boolean
 * words are read, flags per field, profiles of the wrong type and the round trip through the
 * settings manager.
 */
#include "converters/device_control_inventory_settings_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "component_settings_fixture.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_bindings.h"
#include "distinct_field_table.h"
#include "helpers/qor_struct_to_json.h"

namespace {

namespace inventory = dremo_settings_compatibility::orvo::DeviceControlInventory;
using dremo_settings_compatibility::ProfileInfo;
using Converter = dremo_settings_compatibility::orvo::DeviceControlInventorySettingsConverter;

// Identifier passed to Hold and to the manager's GetSettings so that the dispatch test picks this
// converter's structure.
constexpr uint32_t settings_id = 0x02ca7e1d;
// Source path that the converter's failing checks report; compared with Outcome::file when a
// profile has no inventory settings.
constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/device_control_inventory_settings_converter";
const char* const profile_name = "DeviceControlInventory";
// The strategy type's name as it appears inside the converter's failure messages, in both
// directions of conversion.
const std::string strategy_enum = "enum dremo_settings_compatibility::orvo::DeviceControlInventory::RulesAddingStrategy";

using Flags = PolicyFlags;

// Copies each 16-bit unit into one char, so the result is readable only for the ASCII texts these
// tests use.
std::string Narrow(const qor::string16_t& text) { return std::string(text.begin(), text.end()); }
std::string Narrow(const cStringObj& text) { return std::string(text.c_str(), text.c_str() + text.length()); }

// ComponentSettingsTest provides Product, store_, profile_, host_ and RunOperation; the fixture's
// profile is named DeviceControlInventory and holds the product record that Product returns.
class InventoryConverter : public ComponentSettingsTest<cDeviceControlInventorySettings> {
 protected:
  InventoryConverter() : ComponentSettingsTest(profile_name) {}

  // Builds a ProfileInfo for the named profile, the fixture's own by default, and returns what
  // GetSettings converts from that profile's record in store_.
  inventory::Settings Read(const char* name = profile_name) {
    const ProfileInfo profile(qor::string8_t(name), qor::string8_t("devctl_inventory"), true, false);
    return Converter::GetSettings(converter_, store_, profile);
  }
  // Writes the settings into the named profile's record; another name reaches another profile in
  // store_.
  void Apply(const inventory::Settings& settings, const char* name = profile_name) {
    Converter::ApplySettings(converter_, settings, store_, qor::string8_t(name));
  }

  // Every field with a value and flags of its own.
  DistinctFieldTable<inventory::Settings> Fields() {
    cDeviceControlInventorySettings& product = Product();
    DistinctFieldTable<inventory::Settings> table;
    // Each row gives the compatibility field, the product member, then a value for each side;
    // strategy 1 on both sides shows that the enum table maps 1 to 1.
    table.Add(
        "appendResultToDeviceControlRules", [](auto& s) -> auto& { return s.appendResultToDeviceControlRules; },
        [&] { return FieldOf(product, product.m_appendResultToRules); }, true, 1u);
    table.Add(
        "rulesAddingStrategy", [](auto& s) -> auto& { return s.rulesAddingStrategy; },
        [&] { return FieldOf(product, product.m_rulesAddingStrategy); }, 1u, 1u);
    // These three switches are set to false and 0, so the apply test first sets their members to 1
    // to show that each is really written.
    table.Add(
        "collectInfoAboutOfflineDevices", [](auto& s) -> auto& { return s.collectInfoAboutOfflineDevices; },
        [&] { return FieldOf(product, product.m_collectOfflineDevices); }, false, 0u);
    table.Add(
        "exportRulesToFile", [](auto& s) -> auto& { return s.exportRulesToFile; },
        [&] { return FieldOf(product, product.m_exportRulesToFile); }, false, 0u);
    table.Add(
        "useHostInfoInFileName", [](auto& s) -> auto& { return s.useHostInfoInFileName; },
        [&] { return FieldOf(product, product.m_useHostInfoInFileName); }, false, 0u);
    // The path has the same text on both sides, since strings are copied unchanged.
    table.Add(
        "exportRulesFilePath", [](auto& s) -> auto& { return s.exportRulesFilePath; },
        [&] { return FieldOf(product, product.m_exportRulesFilePath); }, std::u16string(u"C:\\rules\\out.xml"),
        std::u16string(u"C:\\rules\\out.xml"));
    return table;
  }

  // Built from the host's services after the base fixture exists, so the host is ready when the
  // converter is constructed.
  Converter converter_{host_.services()};
};

TEST_F(InventoryConverter, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  // The switches the table turns off start on, so that a dropped write shows.
  Product().m_collectOfflineDevices = 1;
  Product().m_exportRulesToFile = 1;
  Product().m_useHostInfoInFileName = 1;
  const auto table = Fields();
  inventory::Settings in;
  table.Fill(in);
  Apply(in);
  // Checks that each product member holds its row's value and that row's mandatory and locked
  // flags, and no other row's.
  table.ExpectApplied();
}

TEST_F(InventoryConverter, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields();
  // Writes each row's product value and flags into the record; ExpectRead then checks that every
  // compatibility field and its flags come back.
  table.FillProduct();
  table.ExpectRead(Read());
}

TEST_F(InventoryConverter, AStrategyOutsideTheTableFailsNamingBothTypes) {
  // The value 3 has no entry in the converter's enum table, so reading fails with a message that
  // gives the value and the direction unsigned int to enum.
  Product().m_rulesAddingStrategy = 3;
  const Outcome read = RunOperation([&] { Read(); });
  EXPECT_EQ(std::string(read.message.begin(), read.message.end()),
            "Unsupported value \"3\" for conversion[unsigned int -> " + strategy_enum + "]");

  inventory::Settings settings;
  // The append switch is set so that its write shows that Apply does not undo fields converted
  // before the strategy fails.
  settings.appendResultToDeviceControlRules.QXPOLV_Val = true;
  settings.rulesAddingStrategy.QXPOLV_Val = static_cast<decltype(settings.rulesAddingStrategy.QXPOLV_Val)>(3);
  // The same value in the other direction fails with the two types in reverse order.
  const Outcome applied = RunOperation([&] { Apply(settings); });
  EXPECT_EQ(std::string(applied.message.begin(), applied.message.end()),
            "Unsupported value \"3\" for conversion[" + strategy_enum + " -> unsigned int]");
  EXPECT_EQ(Product().m_appendResultToRules, 1u) << "written before the failure";
}

TEST_F(InventoryConverter, BooleanWordsReadAsNonZeroAndAreWrittenAsOne) {
  // The value 2 reads as true because any nonzero word counts as true; Apply then writes 1, not 2.
  Product().m_collectOfflineDevices = 2;
  // A value in the enum table, so the read gets past the strategy conversion.
  Product().m_rulesAddingStrategy = 1;
  const inventory::Settings read = Read();
  EXPECT_TRUE(read.collectInfoAboutOfflineDevices.QXPOLV_Val);
  EXPECT_FALSE(read.exportRulesToFile.QXPOLV_Val);
  EXPECT_EQ(static_cast<uint32_t>(read.rulesAddingStrategy.QXPOLV_Val), 1u);
  Apply(read);
  EXPECT_EQ(Product().m_collectOfflineDevices, 1u);
  EXPECT_EQ(Product().m_rulesAddingStrategy, 1u);
}

TEST_F(InventoryConverter, EachFieldTakesOnlyItsOwnFlags) {
  inventory::Settings settings;
  // The path is mandatory but not locked and the host-info switch locked but not mandatory, so the
  // two pairs differ.
  settings.exportRulesFilePath = {u"C:\\rules.xml", true, false};
  settings.useHostInfoInFileName = {true, false, true};
  Apply(settings);
  EXPECT_EQ(Narrow(Product().m_exportRulesFilePath), "C:\\rules.xml");
  EXPECT_EQ(Bits(Product().m_exportRulesFilePath), Flags(true, false));
  EXPECT_EQ(Bits(Product().m_useHostInfoInFileName), Flags(false, true));
  // Words that were given no flags must stay unflagged, which shows that no field's flags spill
  // into its neighbours.
  for (const uint32_t* word : {&Product().m_appendResultToRules, &Product().m_rulesAddingStrategy,
                               &Product().m_collectOfflineDevices, &Product().m_exportRulesToFile})
    EXPECT_EQ(Bits(*word), Flags(false, false));

  // The mandatory flag of the path comes back on reading, while the append switch, given no flags,
  // reads with none.
  const inventory::Settings read = Read();
  EXPECT_EQ(Narrow(read.exportRulesFilePath.QXPOLV_Val), "C:\\rules.xml");
  EXPECT_TRUE(read.exportRulesFilePath.QXPOLV_Mnd);
  EXPECT_FALSE(read.appendResultToDeviceControlRules.QXPOLV_Mnd);
}

TEST_F(InventoryConverter, ProfilesWithoutInventorySettingsFailTheCheck) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other);
    // The first pass leaves the profile with no settings object; the second creates one of the
    // device control type, which is the wrong type here.
    profile_.m_settings.m_settingsObject.reset();
    if (other) {
      ASSERT_EQ(profile_.m_settings.m_settingsObject.create(cDeviceControlSettings::ser_id), 0);
    }
    const Outcome read = RunOperation([&] { Read(); });
    // Read and apply each fail at their own profile check, compared by the converter's source file
    // and the position of that check.
    EXPECT_EQ((std::pair(read.file, read.line)), (std::pair(std::string(converter_file), 32)));
    const Outcome applied = RunOperation([&] { Apply(inventory::Settings()); });
    EXPECT_EQ((std::pair(applied.file, applied.line)), (std::pair(std::string(converter_file), 60)));
  }
}

TEST_F(InventoryConverter, TheProfileOfTheGivenProfileInfoIsUsed) {
  // A second profile in store_ with its own inventory record; Read and Apply with its name must
  // reach only that record.
  cTmProfileInfo& task = store_.profiles["InventoryTask"];
  ASSERT_EQ(task.m_settings.m_settingsObject.create(cDeviceControlInventorySettings::ser_id), 0);
  auto& taskSettings = static_cast<cDeviceControlInventorySettings&>(*task.m_settings.m_settingsObject.get());
  taskSettings.m_exportRulesToFile = 1;
  EXPECT_TRUE(Read("InventoryTask").exportRulesToFile.QXPOLV_Val);
  inventory::Settings settings;
  settings.useHostInfoInFileName.QXPOLV_Val = true;
  Apply(settings, "InventoryTask");
  EXPECT_EQ(taskSettings.m_useHostInfoInFileName, 1u);
  EXPECT_EQ(Product().m_useHostInfoInFileName, 0u);
  // store_.written lists the profiles that Apply wrote back; only the named one appears.
  EXPECT_EQ(store_.written, std::vector<std::string>{"InventoryTask"});
}

TEST_F(InventoryConverter, TheDispatchAppliesAndReadsBackTheSettings) {
  // Builds a settings manager over ConverterFor; Hold returns a structure for settings_id read
  // from the store, whose strategy here starts at 2.
  dremo_settings_compatibility::SettingsManager manager = Manager<dremo_settings_compatibility::ConverterFor>(2);
  qor::any_struct_t applied = Hold(settings_id);
  auto& settings = *static_cast<inventory::Settings*>(applied.object());
  EXPECT_EQ(static_cast<uint32_t>(settings.rulesAddingStrategy.QXPOLV_Val), 2u);
  // Values and flags differ from what the record held, so a field that is lost on the way shows in
  // the comparison below.
  settings.appendResultToDeviceControlRules = {true, true, false};
  settings.rulesAddingStrategy.QXPOLV_Val = static_cast<decltype(settings.rulesAddingStrategy.QXPOLV_Val)>(0);
  settings.rulesAddingStrategy.QXPOLV_ValLck = true;
  settings.collectInfoAboutOfflineDevices = {false, false, true};
  settings.exportRulesToFile = {true, true, true};
  settings.exportRulesFilePath = {u"D:\\export", false, true};

  // ApplySettings returns the profiles it wrote: exactly one, the fixture's profile.
  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), profile_name);
  const qor::any_struct_t read = manager.GetSettings(settings_id, store_);
  // Comparing the JSON of both structures checks every value and flag at once.
  EXPECT_EQ(meta::helpers::ToJsonOrThrow(host_.services(), meta::helpers::ViewOf(read)),
            meta::helpers::ToJsonOrThrow(host_.services(), meta::helpers::ViewOf(applied)));
}

}  // namespace
