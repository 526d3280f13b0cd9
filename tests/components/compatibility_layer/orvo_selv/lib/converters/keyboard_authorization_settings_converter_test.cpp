/*
 * Tests for the keyboard authorization converter, which moves settings between a profile record in
 * the test store and the converter's settings structure. The fixture creates the keyboard product
 * object inside the record when it is constructed. Read then calls GetSettings and Apply calls
 * ApplySettings, both against the same store and profile. The tests cover these behaviours: switch
 * bytes pass through unchanged; each field carries its own value and flags; the profile's enabled
 * switch maps onto the record; missing or wrong-typed settings fail before anything is written;
 * the manager dispatch and task routes round trip the whole structure.
 */
#include "converters/keyboard_authorization_settings_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "distinct_field_table.h"
#include "settings_round_trip.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace ka = dsc::orvo::KeyboardAuthorization;
using Converter = dsc::orvo::KeyboardAuthorizationSettingsConverter;

// Identifier that Holding attaches to the structure and that the manager's GetSettings is asked
// for in the dispatch test.
constexpr uint32_t settings_id = 0x023dae9a;
// Key into store_.profiles, and the only name store_.written should hold after an apply.
constexpr char profile_name[] = "KeyboardAuthorization";
// Source path that a failing check in the converter is expected to report.
constexpr char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/keyboard_authorization_settings_converter";

// The byte a switch holds, without reading it as a boolean.
uint8_t Byte(const dsc::PolicyValue<qor::bool_t>& value) {
  // Copying the raw byte keeps values such as 2 or 0xFF visible, where a bool conversion would
  // fold them to true.
  uint8_t byte;
  std::memcpy(&byte, &value.QXPOLV_Val, sizeof byte);
  return byte;
}
void SetByte(dsc::PolicyValue<qor::bool_t>& value, uint8_t byte) { std::memcpy(&value.QXPOLV_Val, &byte, sizeof byte); }

class KeyboardAuthorizationConverter : public SettingsRoundTripTest {
 protected:
  // Every test except the missing-settings one relies on this object existing, because Product()
  // casts it without checking its type.
  KeyboardAuthorizationConverter() { EXPECT_EQ(Record().m_settingsObject.create(cKeyboardAuthorizationSettings::ser_id), 0); }

  cTmProfileSettings& Record() { return store_.profiles[profile_name].m_settings; }
  cKeyboardAuthorizationSettings& Product() {
    // The cast is only valid while the record holds the keyboard object created by the
    // constructor.
    return *static_cast<cKeyboardAuthorizationSettings*>(Record().m_settingsObject.get());
  }

  ka::Settings Read() { return Converter::GetSettings(converter_, store_, profile_); }
  void Apply(const ka::Settings& settings) { Converter::ApplySettings(converter_, settings, store_, profile_.name); }

  Converter converter_{host_.services()};
  const dsc::ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("keyboard_authorization"), true, false};
};

TEST_F(KeyboardAuthorizationConverter, TheSwitchBytesPassAsStored) {
  // Each byte is paired with byte ^ 1 for the barcode switch, e.g. 2 gives 3 and 0xFF gives 0xFE,
  // so the two switches never hold the same byte and a crossed mapping would fail.
  for (const uint8_t byte : {0, 1, 2, 0xFF}) {
    SCOPED_TRACE(byte);
    Product().m_enableVirtualKeyboard = byte;
    Product().m_enableBarcodeAuthorization = static_cast<uint8_t>(byte ^ 1);
    ka::Settings read = Read();
    EXPECT_EQ(Byte(read.enableVirtualKeyboard), byte);
    EXPECT_EQ(Byte(read.enableBarcodeAuthorization), byte ^ 1);

    // Both product bytes are overwritten with 0x55 first, so the following checks can only pass if
    // Apply really wrote the bytes back.
    Product().m_enableVirtualKeyboard = Product().m_enableBarcodeAuthorization = 0x55;
    Apply(read);
    EXPECT_EQ(Product().m_enableVirtualKeyboard, byte);
    EXPECT_EQ(Product().m_enableBarcodeAuthorization, byte ^ 1);
    SetByte(read.enableVirtualKeyboard, 1);
    SetByte(read.enableBarcodeAuthorization, 1);
  }
}

// Every row uses different values on the write side and the read side, e.g. barcode writes 2 but
// reads 3, so a field mapped to its neighbour's member would show the wrong number.
TEST_F(KeyboardAuthorizationConverter, EachFieldTravelsWithItsOwnValueAndFlags) {
  cKeyboardAuthorizationSettings& product = Product();
  const auto byte = [](uint8_t value) {
    return [value](qor::bool_t& field) { std::memcpy(&field, &value, sizeof value); };
  };
  const auto expectByte = [](uint8_t value) {
    return [value](const qor::bool_t& field) {
      uint8_t stored;
      std::memcpy(&stored, &field, sizeof stored);
      EXPECT_EQ(stored, value);
    };
  };
  const auto productByte = [](uint8_t value) { return [value](uint8_t& field) { field = value; }; };
  const auto expectProductByte = [](uint8_t value) { return [value](const uint8_t& field) { EXPECT_EQ(field, value); }; };
  DistinctFieldTable<ka::Settings> table;
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(Record(), Record().m_enabled); },
          true, 1u)
      .AddWith(
          "enableVirtualKeyboard", [](auto& s) -> auto& { return s.enableVirtualKeyboard; },
          [&] { return FieldOf(product, product.m_enableVirtualKeyboard); }, byte(0), expectProductByte(0),
          productByte(0), expectByte(0))
      .Add(
          "usbDeviceAuthorizationMaxAttempts", [](auto& s) -> auto& { return s.usbDeviceAuthorizationMaxAttempts; },
          [&] { return FieldOf(product, product.m_usbMaxAttempts); }, 7u, 7u)
      .Add(
          "usbDeviceAuthorizationTimeout", [](auto& s) -> auto& { return s.usbDeviceAuthorizationTimeout; },
          [&] { return FieldOf(product, product.m_usbTimeout); }, 120u, 120u)
      .AddWith(
          "enableBarcodeAuthorization", [](auto& s) -> auto& { return s.enableBarcodeAuthorization; },
          [&] { return FieldOf(product, product.m_enableBarcodeAuthorization); }, byte(2), expectProductByte(2),
          productByte(3), expectByte(3));
  // The rows are driven through this fixture's Apply and Read, so each row exercises the real
  // converter calls.
  table.Check([&](const ka::Settings& s) { Apply(s); }, [&] { return Read(); });
}

TEST_F(KeyboardAuthorizationConverter, EnabledFollowsTheProfileSwitch) {
  ka::Settings settings;
  // The braces fill value, mandatory, locked in that order, so enabled is off, mandatory and
  // unlocked.
  settings.enabled = {false, true, false};
  settings.enableVirtualKeyboard = {true, false, true};
  settings.usbDeviceAuthorizationMaxAttempts = {0xFFFFFFFF, true, true};
  settings.usbDeviceAuthorizationTimeout = {0, false, false};
  Record().m_enabled = 1;
  Apply(settings);
  // Enabled lives on the profile record rather than the product object, so the record's 1 must
  // drop to 0.
  EXPECT_EQ(Record().m_enabled, 0u);
  EXPECT_TRUE(Record().TestPolicyBit(Record().m_mandatoryMask, &Record().m_enabled));
  EXPECT_EQ(store_.written, std::vector<std::string>{profile_name});
  // The largest 32-bit count is stored unchanged, with no clamping.
  EXPECT_EQ(Product().m_usbMaxAttempts, 0xFFFFFFFFu);

  // A record byte of 7 must read as true, so any nonzero value counts as on.
  Record().m_enabled = 7;
  const ka::Settings read = Read();
  EXPECT_TRUE(read.enabled.QXPOLV_Val);
  EXPECT_TRUE(read.enabled.QXPOLV_Mnd);
  EXPECT_FALSE(read.enabled.QXPOLV_ValLck);
  // The virtual keyboard switch was applied as locked, and it keeps that lock even though enabled
  // was applied unlocked.
  EXPECT_TRUE(read.enableVirtualKeyboard.QXPOLV_ValLck) << "the switch byte keeps its own flags";
}

TEST_F(KeyboardAuthorizationConverter, SettingsMissingOrOfAnotherTypeFailBeforeAnythingIsWritten) {
  // One pass runs with no settings object at all; the other replaces it with wipe settings, a
  // different type.
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    Record().m_settingsObject.reset();
    if (!missing) {
      ASSERT_EQ(Record().m_settingsObject.create(cWipeSettings::ser_id), 0);
    }
    Record().m_enabled = 1;
    // RunOperation captures where the failing check is reported, instead of letting it end the
    // test.
    const Outcome read = RunOperation([&] { Read(); });
    EXPECT_EQ(read.file, converter_file);
    EXPECT_EQ(read.line, 27);
    ka::Settings settings;
    settings.enabled.QXPOLV_Val = false;
    const Outcome applied = RunOperation([&] { Apply(settings); });
    EXPECT_EQ(applied.file, converter_file);
    EXPECT_EQ(applied.line, 60);
    // The apply asked for enabled to be off, so the record keeping 1 shows the type check comes
    // before any write.
    EXPECT_EQ(Record().m_enabled, 1u);
  }
}

TEST_F(KeyboardAuthorizationConverter, TheDispatchAndTheTaskRoutesApplyAndReadTheWholeStructure) {
  ka::Settings settings;
  settings.enabled = {true, true, false};
  settings.enableVirtualKeyboard = {false, false, true};
  settings.usbDeviceAuthorizationMaxAttempts = {3, true, true};
  settings.usbDeviceAuthorizationTimeout = {120, false, true};
  settings.enableBarcodeAuthorization = {true, true, true};
  const qor::any_struct_t applied = Holding(settings_id, settings);
  // The real manager routes the structure by its identifier to this converter.
  dsc::SettingsManager manager = RealManager(2);
  manager.ApplySettings(applied, store_);
  EXPECT_EQ(Json(manager.GetSettings(settings_id, store_)), Json(applied));

  // The task routes work on the task's own profile.
  ASSERT_EQ(store_.profiles["KeyboardTask"].m_settings.m_settingsObject.create(cKeyboardAuthorizationSettings::ser_id), 0);
  // A different timeout makes the task round trip distinguishable from the values already in the
  // main profile.
  settings.usbDeviceAuthorizationTimeout = {30, true, false};
  const qor::any_struct_t task = Holding(settings_id, settings);
  EXPECT_EQ(Json(TaskRoundTrip(task, "KeyboardTask", "keyboard_authorization")), Json(task));
  // The main profile still holds 120, so the task route wrote only to the task's profile.
  EXPECT_EQ(Product().m_usbTimeout, 120u);
}

}  // namespace
