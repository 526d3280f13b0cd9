/*
 * Checks how DeviceControlSettingsConverter carries the device control settings between the
 * product record cDeviceControlSettings, plus its profile record's enable switch, and the
 * compatibility structure dc::Settings. The fixture's Read and Apply call the converter's static
 * GetSettings and ApplySettings on store_, and Traces returns what the converter traced at one
 * level. Reading divides the single product rule list into bus, device, HID and MTD lists, and the
 * single trusted device list into general, HID and MTD lists, each under one leading list's flags;
 * applying merges them back. An element that fails to convert is traced at level 300 and passed
 * over, while a missing tracer, a wrong profile, a bad identifier or an oversized schedule fails
 * the whole operation.
 */
#include "converters/device_control_settings_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "component_settings_fixture.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tq_qor_conversion.h"
#include "converter_bindings.h"
#include "converters/trusted_devices_converter.h"
#include "distinct_field_table.h"
#include "helpers/qor_struct_to_json.h"
#include "hostenv/win32_controls.h"

namespace {

namespace dc = dremo_settings_compatibility::orvo::DeviceControl;
using dremo_settings_compatibility::PolicyValue;
using dremo_settings_compatibility::ProfileInfo;
using Converter = dremo_settings_compatibility::orvo::DeviceControlSettingsConverter;
using Flags = PolicyFlags;

// Identifier passed to Hold and to the manager's GetSettings so that the dispatch test picks this
// converter's structure.
constexpr uint32_t settings_id = 0x89b34538;
// Source path that the converter's failing checks report, compared with Outcome::file.
constexpr const char converter_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/device_control_settings_converter";
const char* const profile_name = "DeviceControl";
// Each trace text is the tracing function's qualified name followed directly by its message;
// functions in the converter's anonymous namespace carry this prefix, as in local +
// "TryConvertBusRules" + "Unknown action type: 6".
const std::string local = "dremo_settings_compatibility::orvo::`anonymous-namespace'::";
// Prefixes of the shared conversion functions, and the type-name prefix used in enum conversion
// failure messages.
const std::string try_convert = "dremo_settings_compatibility::orvo::TryConvert";
const std::string try_convert_enum = "dremo_settings_compatibility::TryConvertEnum";
const std::string dc_enum = "enum dremo_settings_compatibility::orvo::DeviceControl::";

// Copies each 16-bit unit into one char, so the result is readable only for ASCII text.
std::string Narrow(const char16_t* text, size_t length) { return std::string(text, text + length); }
std::string Narrow(const qor::string16_t& text) { return Narrow(text.data(), text.size()); }
std::string Narrow(const cStringObj& text) { return Narrow(text.c_str(), text.length()); }

template <typename T>
Flags FlagsOf(const PolicyValue<T>& value) {
  return {value.QXPOLV_Mnd, value.QXPOLV_ValLck};
}

template <typename T>
void SetFlags(PolicyValue<T>& value, bool mandatory, bool locked) {
  value.QXPOLV_Mnd = mandatory;
  value.QXPOLV_ValLck = locked;
}

// Converts an identifier text to its binary form; a nonzero result fails the test but still
// returns the blob.
qor::blob_t SidBlob(const char16_t* text) {
  qor::blob_t sid;
  EXPECT_EQ(dremo_settings_compatibility::ConvertStringSidToBlob(text, sid), 0);
  return sid;
}

// A blob of count zero bytes, used for full schedule maps and for hand-built identifiers.
qor::blob_t Zeros(size_t count) {
  qor::blob_t bytes;
  bytes.resize(count);
  return bytes;
}

// Verdict defaults to 0. On apply, type 21 and type 22 belong to the HID list and type 7 to the
// MTD list, while the general list takes any type.
dc::DeviceAccessRule DeviceRule(uint32_t type, uint32_t verdict = 0) {
  dc::DeviceAccessRule rule;
  rule.deviceType = type;
  rule.verdict = verdict;
  return rule;
}

dc::TrustedDevice Device(uint32_t type) {
  dc::TrustedDevice device;
  device.deviceType = type;
  return device;
}

// The login is always "user", so a principal with an empty identifier still has a value that shows
// it was written.
dc::Principal Principal(uint32_t type, qor::blob_t sid = {}) {
  dc::Principal principal;
  principal.type = type;
  principal.sid = std::move(sid);
  principal.login = u"user";
  return principal;
}

// Collects types in list order, so the checks see both the sorting into lists and the order kept
// inside each list.
std::vector<uint32_t> DeviceTypes(const qor::types::vector_t<dc::DeviceAccessRule>& rules) {
  std::vector<uint32_t> types;
  for (const dc::DeviceAccessRule& rule : rules) types.push_back(rule.deviceType);
  return types;
}

std::vector<uint32_t> DeviceTypes(const qor::types::vector_t<dc::TrustedDevice>& devices) {
  std::vector<uint32_t> types;
  for (const dc::TrustedDevice& device : devices) types.push_back(device.deviceType);
  return types;
}

// ComponentSettingsTest provides Product, profile_, store_, host_ and RunOperation; the fixture's
// profile is named DeviceControl.
class DeviceControlConverter : public ComponentSettingsTest<cDeviceControlSettings> {
 protected:
  DeviceControlConverter() : ComponentSettingsTest(profile_name) {}

  template <typename M>
  void SetBits(M& member, bool mandatory, bool locked) {
    // Sets a member's flags through the product record's own policy masks, the same bits that Bits
    // reads.
    tq_qor::StructContext<cDeviceControlSettings> structure(Product());
    structure.Field(member).SetPolicyFlags(mandatory, locked);
  }

  // Appends a product rule record. Kind 0 reads as a bus rule with busType equal to the type; kind
  // 1 reads as a device rule, sorted into a list by its type.
  cDcAccessRule& AddRule(uint32_t kind, uint32_t type, uint32_t action = 0) {
    cDcAccessRule* rule = Product().m_rules.append();
    EXPECT_NE(rule, nullptr);
    rule->m_kind = kind;
    rule->m_type = type;
    rule->m_action = action;
    return *rule;
  }

  // Appends a product trusted device record; kind 0 reads into the general list whatever its type,
  // and kind 1 is sorted by type.
  cDcTrustedDevice& AddDevice(uint32_t kind, uint32_t type) {
    cDcTrustedDevice* device = Product().m_trustedDevices.append();
    EXPECT_NE(device, nullptr);
    device->m_kind = kind;
    device->m_type = type;
    return *device;
  }

  // Converts the fixture's profile through GetSettings; other profiles are read by calling
  // GetSettings directly.
  dc::Settings Read() {
    const ProfileInfo profile(qor::string8_t(profile_name), qor::string8_t("devctl"), true, false);
    return Converter::GetSettings(converter_, store_, profile);
  }
  void Apply(const dc::Settings& settings) {
    Converter::ApplySettings(converter_, settings, store_, qor::string8_t(profile_name));
  }

  // Texts the host's tracer kept at that level, in the order they were traced.
  std::vector<std::string> Traces(int32_t level) const { return host_.tracer->texts(level); }

  Converter converter_{host_.services()};
};

// Every policy value with a value and flags of its own. The lists are empty here (their
// elements have tests of their own): they show by their flags. The access rules are one
// product list under the flags of the bus rules, the trusted devices one under those of the
// general list, and the anti-bridging record takes the flags of its switch.
TEST_F(DeviceControlConverter, EachPolicyValueTravelsBetweenItsOwnMemberAndFieldWithItsOwnFlags) {
  cDeviceControlSettings& product = Product();
  cTmProfileSettings& record = profile_.m_settings;
  DistinctFieldTable<dc::Settings> table;
  // The enable switch is stored in the profile's settings record, not in the product record.
  table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
            true, 1u);
  table.Add(
      "blockMsg", [](auto& s) -> auto& { return s.blockMsg; }, [&] { return FieldOf(product, product.m_blockMessage); },
      std::u16string(u"blocked"), std::u16string(u"blocked"));
  table.Add(
      "complaintAddress", [](auto& s) -> auto& { return s.complaintAddress; },
      [&] { return FieldOf(product, product.m_complaintAddress); }, std::u16string(u"admin@example.test"),
      std::u16string(u"admin@example.test"));
  table.Add(
      "complaintSubject", [](auto& s) -> auto& { return s.complaintSubject; },
      [&] { return FieldOf(product, product.m_complaintSubject); }, std::u16string(u"subject"),
      std::u16string(u"subject"));
  table.Add(
      "complaintMsg", [](auto& s) -> auto& { return s.complaintMsg; },
      [&] { return FieldOf(product, product.m_complaintMessage); }, std::u16string(u"message"),
      std::u16string(u"message"));
  table.Add(
      "allowRequestAccess", [](auto& s) -> auto& { return s.allowRequestAccess; },
      [&] { return FieldOf(product, product.m_allowRequestAccess); }, true, 1u);
  table.Add(
      "notifyOnly", [](auto& s) -> auto& { return s.notifyOnly; }, [&] { return FieldOf(product, product.m_notifyOnly); },
      true, 1u);
  table.Add(
      "antiBridgingSettings.enabled", [](auto& s) -> auto& { return s.antiBridgingSettings.enabled; },
      [&] { return FieldOf(product, product.m_antiBridging.m_enabled); }, true, 1u);
  // Registers a list that is empty on both sides, so only its flags can differ: applying clears
  // the list and expects no records, and reading clears the product list and expects an empty
  // field.
  const auto emptyList = [&](const char* name, auto compatOf, auto& member, const char* leader) {
    table.AddWith(
        name, compatOf, [&] { return FieldOf(product, member); }, [](auto& list) { list.clear(); },
        [](const auto& list) { EXPECT_EQ(list.count(), 0u); }, [](auto& list) { ASSERT_EQ(list.clear(), 0); },
        [](const auto& list) { EXPECT_TRUE(list.empty()); });
    // A list with a leader takes the leader's flags instead of its own, matching the single
    // product list behind both.
    if (leader != nullptr) table.SharingFlagsOf(leader);
  };
  // Bus rules lead the four rule lists: their flags are the ones written to the single product
  // list m_rules.
  emptyList("busAccessRules", [](auto& s) -> auto& { return s.busAccessRules; }, product.m_rules, nullptr);
  emptyList("deviceAccessRules", [](auto& s) -> auto& { return s.deviceAccessRules; }, product.m_rules,
            "busAccessRules");
  emptyList("hidSettings.hidAccessRules", [](auto& s) -> auto& { return s.hidSettings.hidAccessRules; },
            product.m_rules, "busAccessRules");
  emptyList("mtdSettings.mtdAccessRules", [](auto& s) -> auto& { return s.mtdSettings.mtdAccessRules; },
            product.m_rules, "busAccessRules");
  // The general trusted list leads the HID and MTD lists over the single product list
  // m_trustedDevices.
  emptyList("trustedDevices", [](auto& s) -> auto& { return s.trustedDevices; }, product.m_trustedDevices, nullptr);
  emptyList("hidSettings.trustedHids", [](auto& s) -> auto& { return s.hidSettings.trustedHids; },
            product.m_trustedDevices, "trustedDevices");
  emptyList("mtdSettings.trustedMtd", [](auto& s) -> auto& { return s.mtdSettings.trustedMtd; },
            product.m_trustedDevices, "trustedDevices");
  emptyList("schedules", [](auto& s) -> auto& { return s.schedules; }, product.m_schedules, nullptr);
  emptyList("wirelessSettings.trustedNetworks", [](auto& s) -> auto& { return s.wirelessSettings.trustedNetworks; },
            product.m_wifi.m_networks, nullptr);
  emptyList("antiBridgingSettings.rules", [](auto& s) -> auto& { return s.antiBridgingSettings.rules; },
            product.m_antiBridging.m_rules, "antiBridgingSettings.enabled");

  dc::Settings in;
  table.Fill(in);
  // The Bluetooth switch gets flags that differ from the rule lists' flags, so which pair is
  // written and which is read can be told apart.
  in.extendedBluetoothSettings.allowHid = {true, true, false};
  Apply(in);
  table.ExpectApplied();
  // The Bluetooth switch is written with its own flags but read with those of the rule list.
  EXPECT_EQ(product.m_bluetooth.m_allowHid, 1u);
  EXPECT_EQ(Bits(product.m_bluetooth.m_allowHid), Flags(true, false));

  // Both masks are cleared so that flags set by the apply cannot satisfy the read checks.
  for (cPolicyBitsStruct* structure : std::initializer_list<cPolicyBitsStruct*>{&record, &product}) {
    structure->m_mandatoryMask = {};
    structure->m_lockedMask = {};
  }
  table.FillProduct();
  const dc::Settings read = Read();
  table.ExpectRead(read);
  EXPECT_TRUE(read.extendedBluetoothSettings.allowHid.QXPOLV_Val);
  // Reading gives the Bluetooth switch the flags of the bus rule list.
  const FlagPair rules = table.FlagsOf("busAccessRules");
  EXPECT_EQ(FlagsOf(read.extendedBluetoothSettings.allowHid), Flags(rules.mandatory, rules.locked));
}

// --- Access rules ---

TEST_F(DeviceControlConverter, TheRuleListIsDividedIntoFourListsWithItsFlags) {
  AddRule(0, 1, 1);
  // Kind 1 rules are sorted by type: 21 into the HID list, 7 into the MTD list and 3 into the
  // general device list.
  AddRule(1, 21, 1);
  AddRule(1, 7, 1);
  AddRule(1, 3, 1);
  // A record never filled in: its kind is neither bus nor device.
  ASSERT_NE(Product().m_rules.append(), nullptr);
  // Flags set once on the whole product list must come back on all four lists and on the Bluetooth
  // switch.
  SetBits(Product().m_rules, true, true);
  Product().m_bluetooth.m_allowHid = 1;

  const dc::Settings settings = Read();
  ASSERT_EQ(settings.busAccessRules.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(settings.busAccessRules.QXPOLV_Val[0].busType, 1u);
  EXPECT_EQ(DeviceTypes(settings.deviceAccessRules.QXPOLV_Val), std::vector<uint32_t>{3});
  EXPECT_EQ(DeviceTypes(settings.hidSettings.hidAccessRules.QXPOLV_Val), std::vector<uint32_t>{21});
  EXPECT_EQ(DeviceTypes(settings.mtdSettings.mtdAccessRules.QXPOLV_Val), std::vector<uint32_t>{7});
  EXPECT_EQ(FlagsOf(settings.busAccessRules), Flags(true, true));
  EXPECT_EQ(FlagsOf(settings.deviceAccessRules), Flags(true, true));
  EXPECT_EQ(FlagsOf(settings.hidSettings.hidAccessRules), Flags(true, true));
  EXPECT_EQ(FlagsOf(settings.mtdSettings.mtdAccessRules), Flags(true, true));
  EXPECT_TRUE(settings.extendedBluetoothSettings.allowHid.QXPOLV_Val);
  EXPECT_EQ(FlagsOf(settings.extendedBluetoothSettings.allowHid), Flags(true, true));
  // The blank record is passed over without a level-300 trace.
  EXPECT_TRUE(Traces(300).empty());
}

TEST_F(DeviceControlConverter, ActionsAndVerdictsFollowTheActionTable) {
  // Each pair is a product action and a compatibility verdict, and the mapping is not the
  // identity: action 2 reads as verdict 5, and verdict 5 writes action 2.
  const std::pair<uint32_t, uint32_t> rows[] = {{0, 0}, {1, 1}, {2, 5}, {3, 3}, {4, 2}, {5, 4}};
  for (const auto& [action, verdict] : rows) {
    SCOPED_TRACE(action);
    // Cleared so that each row reads exactly one rule, its own.
    Product().m_rules.clear();
    AddRule(0, 2, action);
    const dc::Settings read = Read();
    ASSERT_EQ(read.busAccessRules.QXPOLV_Val.size(), 1u);
    EXPECT_EQ(read.busAccessRules.QXPOLV_Val[0].verdict, verdict);

    dc::Settings applied;
    // A bus rule of type 4 and a device rule of type 3, both with the row's verdict; Apply
    // replaces the list and writes the bus rule first.
    applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{4, verdict});
    applied.deviceAccessRules.QXPOLV_Val.push_back(DeviceRule(3, verdict));
    Apply(applied);
    ASSERT_EQ(Product().m_rules.count(), 2u);
    EXPECT_EQ(Product().m_rules[0].m_action, action);
    EXPECT_EQ(Product().m_rules[1].m_action, action);
  }

  // A compatibility bus rule becomes a bus record that audits and allows iTunes, with no
  // attributes; verdict 6 has no action and is passed over.
  dc::Settings applied;
  applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{5, 6});
  applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{5, 1});
  Apply(applied);
  ASSERT_EQ(Product().m_rules.count(), 1u);
  const cDcAccessRule& rule = Product().m_rules[0];
  EXPECT_EQ(rule.m_kind, 0u);
  EXPECT_EQ(rule.m_type, 5u);
  EXPECT_EQ(rule.m_action, 1u);
  EXPECT_EQ(rule.m_audit, 1u);
  EXPECT_EQ(rule.m_allowITunes, 1u);
  EXPECT_TRUE(rule.m_attributes.empty());
  // The enum conversion traces first, then the bus rule function that passes the rule over.
  EXPECT_EQ(Traces(300), (std::vector<std::string>{
                             try_convert_enum + "Unsupported value \"6\" for conversion[" + dc_enum +
                                 "Verdict -> enum tDcAction]",
                             local + "TryConvertBusRulesUnknown action type: 6"}));
}

TEST_F(DeviceControlConverter, ARuleThatFailsIsPassedOverWithItsRecordsInOrder) {
  // A rule that fails, with the level-300 texts that reading it must trace, in order.
  struct Failing {
    uint32_t kind;
    uint32_t type;
    uint32_t action;
    std::vector<std::string> traces;
  };
  // Bus type 6 is unknown, HID action 9 and MTD action 6 have no verdict, and device type 23 is
  // unknown. HID and MTD failures add a third text naming their list; type 23 falls to the general
  // device list's skip.
  const Failing cases[] = {
      {0, 6, 0,
       {try_convert_enum + "Unsupported value \"6\" for conversion[unsigned int -> " + dc_enum + "BusType]",
        local + "TryConvertBusRulesUnknown bus type: 6"}},
      {1, 21, 9,
       {try_convert_enum + "Unsupported value \"9\" for conversion[enum tDcAction -> " + dc_enum + "Verdict]",
        local + "TryConvertDeviceAccessRuleUnknown action type: 9",
        local + "TryConvertHidAccessRuleSkip HID access rule as its conversion failed"}},
      {1, 23, 0,
       {try_convert_enum + "Unsupported value \"23\" for conversion[unsigned int -> " + dc_enum + "DeviceType]",
        local + "TryConvertDeviceAccessRuleUnknown device type: 23",
        local + "TryConvertDeviceRulesSkip device access rule as its conversion failed"}},
      {1, 7, 6,
       {try_convert_enum + "Unsupported value \"6\" for conversion[enum tDcAction -> " + dc_enum + "Verdict]",
        local + "TryConvertDeviceAccessRuleUnknown action type: 6",
        local + "TryConvertMtdAccessRuleSkip MTD access rule as its conversion failed"}},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.traces.back());
    // Cleared so that each case's traces stand alone.
    host_.tracer->clear();
    Product().m_rules.clear();
    AddRule(c.kind, c.type, c.action);
    // A good rule of the same kind follows the failing one: bus type 1 for kind 0, device type 3
    // in place of the unknown 23, otherwise the same type with action 0.
    AddRule(c.kind, c.kind == 0 ? 1 : c.type == 23 ? 3 : c.type, 0);
    const dc::Settings settings = Read();
    EXPECT_EQ(Traces(300), c.traces);
    // All four lists are summed, so a good rule sorted into any list counts; the failing rule is
    // gone and the rule after it still converts.
    const size_t converted = settings.busAccessRules.QXPOLV_Val.size() + settings.deviceAccessRules.QXPOLV_Val.size() +
                             settings.hidSettings.hidAccessRules.QXPOLV_Val.size() +
                             settings.mtdSettings.mtdAccessRules.QXPOLV_Val.size();
    EXPECT_EQ(converted, 1u) << "only the good rule";
  }

  // Level 300 off: no record of the skips, while the other levels still trace.
  host_.tracer->clear();
  host_.tracer->enable_level(300, false);
  // The product still holds the last case's two MTD rules, so the skip would be traced if level
  // 300 were on.
  Read();
  host_.tracer->enable_level(300, true);
  EXPECT_TRUE(Traces(300).empty());
  // Level 700 still holds the two wireless conversion records, which are traced even when the
  // network list is empty.
  EXPECT_EQ(Traces(700).size(), 2u);
}

TEST_F(DeviceControlConverter, AllowedOperationsMapToTheMaskFlags) {
  dc::AllowedOperations none;
  // An enabled entry with schedule 4 that allows no operation.
  none.enabled = true;
  none.scheduleId = 4;
  none.allowAdbAccess = false;
  dc::AllowedOperations all;
  // All five operations and ADB access allowed, with enabled left false.
  all.allowConnect = all.allowRead = all.allowWrite = all.allowDisconnect = all.allowDelete = true;
  all.allowAdbAccess = true;
  // A general device rule of type 3 with verdict 1, audit off and the m_allowITunes switch on.
  dc::DeviceAccessRule rule = DeviceRule(3, 1);
  rule.audit = false;
  rule.allowITunesAccess = true;
  dc::Attribute& attribute = rule.attributes.emplace_back();
  attribute.allowedOperations.push_back(none);
  attribute.allowedOperations.push_back(all);
  attribute.rulePriority = 12;
  attribute.principals.push_back(Principal(1, SidBlob(u"S-1-5-18")));
  dc::Settings applied;
  applied.deviceAccessRules.QXPOLV_Val.push_back(rule);
  Apply(applied);

  ASSERT_EQ(Product().m_rules.count(), 1u);
  const cDcAccessRule& product = Product().m_rules[0];
  EXPECT_EQ(product.m_kind, 1u);
  EXPECT_EQ(product.m_audit, 0u);
  EXPECT_EQ(product.m_allowITunes, 1u);
  ASSERT_EQ(product.m_attributes.count(), 1u);
  const cDcRuleAttribute& written = product.m_attributes[0];
  EXPECT_EQ(written.m_priority, 12u);
  ASSERT_EQ(written.m_principals.count(), 1u);
  EXPECT_EQ(Narrow(written.m_principals[0].m_sid), "S-1-5-18");
  ASSERT_EQ(written.m_operations.count(), 2u);
  // No operation writes mask 0 while enabled and scheduleId are kept as they are.
  EXPECT_EQ(written.m_operations[0].m_mask, 0u);
  EXPECT_EQ(written.m_operations[0].m_enabled, 1u);
  EXPECT_EQ(written.m_operations[0].m_scheduleId, 4u);
  EXPECT_EQ(written.m_operations[0].m_adbAccess, 0u);
  // Five operations write 0x1F, one bit each, up to the delete bit; this entry's enabled is 0.
  EXPECT_EQ(written.m_operations[1].m_mask, 0x1Fu);
  EXPECT_EQ(written.m_operations[1].m_enabled, 0u);
  EXPECT_EQ(written.m_operations[1].m_adbAccess, 1u);

  // Bits above the delete flag are lost on reading.
  for (const uint32_t mask : {0x1Fu, 0x3Fu, 0xFFu}) {
    SCOPED_TRACE(mask);
    // With 0x3F the five known bits read as true and the sixth is dropped, so Apply writes 0x1F
    // back.
    Product().m_rules[0].m_attributes[0].m_operations[1].m_mask = mask;
    const dc::Settings read = Read();
    ASSERT_EQ(read.deviceAccessRules.QXPOLV_Val.size(), 1u);
    const dc::AllowedOperations& back = read.deviceAccessRules.QXPOLV_Val[0].attributes[0].allowedOperations[1];
    EXPECT_TRUE(back.allowConnect && back.allowRead && back.allowWrite && back.allowDisconnect && back.allowDelete);
    Apply(read);
    EXPECT_EQ(Product().m_rules[0].m_attributes[0].m_operations[1].m_mask, 0x1Fu);
  }
}

TEST_F(DeviceControlConverter, HidAndMtdListsKeepOnlyTheirDeviceTypes) {
  dc::Settings applied;
  // Types 21 and 7 in the general list are written as given.
  applied.deviceAccessRules.QXPOLV_Val.push_back(DeviceRule(21));
  applied.deviceAccessRules.QXPOLV_Val.push_back(DeviceRule(7));
  // The HID list keeps only HID types: 3 is left out and 22 is written.
  applied.hidSettings.hidAccessRules.QXPOLV_Val.push_back(DeviceRule(3));
  applied.hidSettings.hidAccessRules.QXPOLV_Val.push_back(DeviceRule(22));
  // The MTD list keeps only type 7: 21 is left out.
  applied.mtdSettings.mtdAccessRules.QXPOLV_Val.push_back(DeviceRule(21));
  applied.mtdSettings.mtdAccessRules.QXPOLV_Val.push_back(DeviceRule(7));
  Apply(applied);

  std::vector<uint32_t> written;
  for (const cDcAccessRule& rule : Product().m_rules) written.push_back(rule.m_type);
  // Written in the order general, HID, MTD.
  EXPECT_EQ(written, (std::vector<uint32_t>{21, 7, 22, 7}));
  EXPECT_TRUE(Traces(300).empty()) << "left out without a trace";

  // Reading sorts by type, so the general list's 21 and 7 come back in the HID and MTD lists and
  // the general list is empty.
  const dc::Settings read = Read();
  EXPECT_TRUE(read.deviceAccessRules.QXPOLV_Val.empty());
  EXPECT_EQ(DeviceTypes(read.hidSettings.hidAccessRules.QXPOLV_Val), (std::vector<uint32_t>{21, 22}));
  EXPECT_EQ(DeviceTypes(read.mtdSettings.mtdAccessRules.QXPOLV_Val), (std::vector<uint32_t>{7, 7}));
}

// --- Trusted devices and principals ---

TEST(VidPid, SplitsAtTheFirstAmpersandAndJoinsBack) {
  struct Split {
    std::u16string text;
    std::u16string vid;
    std::u16string pid;
  };
  // The split is made only at the first ampersand, so 12&34&56 gives vid 12 and pid 34&56. Without
  // an ampersand the whole text is the vid, and an empty side stays empty.
  const Split splits[] = {{u"1234", u"1234", u""},    {u"12&34", u"12", u"34"}, {u"12&34&56", u"12", u"34&56"},
                          {u"&34", u"", u"34"},       {u"", u"", u""},          {u"12&", u"12", u""}};
  for (const Split& split : splits) {
    SCOPED_TRACE(Narrow(split.text.data(), split.text.size()));
    // Both outputs start as "old" so that every part is shown to be overwritten, even with empty
    // text.
    qor::string16_t vid(u"old");
    qor::string16_t pid(u"old");
    EXPECT_TRUE(dremo_settings_compatibility::orvo::SplitVidPid(
        qor::string16_t(split.text.data(), split.text.size()), vid, pid));
    EXPECT_EQ(Narrow(vid), Narrow(split.vid.data(), split.vid.size()));
    EXPECT_EQ(Narrow(pid), Narrow(split.pid.data(), split.pid.size()));
  }

  // The ampersand is added only when the pid is not empty: 12 with an empty pid gives 12, and an
  // empty vid with 34 gives &34.
  const Split joins[] = {{u"12", u"12", u""}, {u"&34", u"", u"34"}, {u"12&34", u"12", u"34"}, {u"", u"", u""}};
  for (const Split& join : joins) {
    qor::string16_t text(u"old");
    dremo_settings_compatibility::orvo::JoinVidPid(qor::string16_t(join.vid.data(), join.vid.size()),
                                                   qor::string16_t(join.pid.data(), join.pid.size()), text);
    EXPECT_EQ(Narrow(text), Narrow(join.text.data(), join.text.size()));
  }
}

TEST_F(DeviceControlConverter, TrustedDevicesAreDividedByKindAndType) {
  // Kind 0 goes to the general list whatever its type; kind 1 is sorted by type into HID (21), MTD
  // (7) or general (3).
  AddDevice(0, 21);
  AddDevice(1, 21);
  AddDevice(1, 7);
  AddDevice(1, 3);
  // The flags of the single product list must appear on all three lists.
  SetBits(Product().m_trustedDevices, false, true);
  const dc::Settings read = Read();
  // The general list keeps product order: kind 0's 21 comes before kind 1's 3.
  EXPECT_EQ(DeviceTypes(read.trustedDevices.QXPOLV_Val), (std::vector<uint32_t>{21, 3}));
  EXPECT_EQ(DeviceTypes(read.hidSettings.trustedHids.QXPOLV_Val), std::vector<uint32_t>{21});
  EXPECT_EQ(DeviceTypes(read.mtdSettings.trustedMtd.QXPOLV_Val), std::vector<uint32_t>{7});
  for (const auto* list : {&read.trustedDevices, &read.hidSettings.trustedHids, &read.mtdSettings.trustedMtd})
    EXPECT_EQ(FlagsOf(*list), Flags(false, true));

  // A general device of type 7 is written as a device of kind 1, which reads as MTD.
  dc::Settings applied;
  dc::TrustedDevice device = Device(7);
  device.vid = u"12";
  device.pid = u"34&56";
  device.friendlyName = u"stick";
  device.useVidMask = true;
  device.enabled = false;
  applied.trustedDevices.QXPOLV_Val.push_back(device);
  Apply(applied);
  ASSERT_EQ(Product().m_trustedDevices.count(), 1u);
  const cDcTrustedDevice& written = Product().m_trustedDevices[0];
  EXPECT_EQ(written.m_kind, 1u);
  EXPECT_EQ(written.m_type, 7u);
  // vid and pid are joined with an ampersand: 12 and 34&56 give 12&34&56.
  EXPECT_EQ(Narrow(written.m_vidPid), "12&34&56");
  EXPECT_EQ(written.m_enabled, 0u);
  EXPECT_EQ(written.m_useVidMask, 1u);

  // Read back, the split at the first ampersand restores vid 12 and pid 34&56 in the MTD list.
  const dc::Settings back = Read();
  EXPECT_TRUE(back.trustedDevices.QXPOLV_Val.empty());
  ASSERT_EQ(back.mtdSettings.trustedMtd.QXPOLV_Val.size(), 1u);
  const dc::TrustedDevice& mtd = back.mtdSettings.trustedMtd.QXPOLV_Val[0];
  EXPECT_EQ(Narrow(mtd.vid), "12");
  EXPECT_EQ(Narrow(mtd.pid), "34&56");
  EXPECT_EQ(Narrow(mtd.friendlyName), "stick");
  EXPECT_FALSE(mtd.enabled);
  EXPECT_TRUE(mtd.useVidMask);
}

// Every field of a trusted device with a value of its own, applied and read back through the
// general list (kind 1, type 3).
TEST_F(DeviceControlConverter, ATrustedDeviceCarriesEachFieldToItsOwnMemberBothWays) {
  // The identifier is held as text in the product record and as a binary blob in the compatibility
  // structure.
  const qor::blob_t sid = SidBlob(u"S-1-5-21-7-8-9-1001");
  const auto text = [](const cStringObj& stored) { return std::u16string(stored.c_str(), stored.length()); };
  const auto wide = [](const qor::string16_t& read) { return std::u16string(read.data(), read.size()); };
  // Every value differs from its neighbours, so two members swapped in the converter show.
  const auto expectProduct = [&](const cDcTrustedDevice& stored) {
    EXPECT_EQ(stored.m_kind, 1u);
    EXPECT_EQ(stored.m_type, 3u);
    EXPECT_EQ(stored.m_enabled, 0u);
    EXPECT_EQ(text(stored.m_friendlyName), u"friendly");
    EXPECT_EQ(text(stored.m_hardwareId), u"HW\\1");
    EXPECT_EQ(text(stored.m_parentHardwareId), u"PARENT\\2");
    EXPECT_EQ(text(stored.m_comment), u"a comment");
    EXPECT_EQ(text(stored.m_instanceId), u"INST-3");
    EXPECT_EQ(text(stored.m_instanceIdMask), u"INST-*");
    EXPECT_EQ(text(stored.m_vidPid), u"0A5C&21E8");
    EXPECT_EQ(stored.m_useVidMask, 1u);
    EXPECT_EQ(stored.m_usePidMask, 0u);
    EXPECT_EQ(stored.m_useInstanceIdMask, 1u);
    ASSERT_EQ(stored.m_principals.count(), 1u);
    const cDcPrincipal& principal = stored.m_principals[0];
    EXPECT_EQ(text(principal.m_sid), u"S-1-5-21-7-8-9-1001");
    EXPECT_EQ(principal.m_type, 2u);
    EXPECT_EQ(text(principal.m_login), u"svc");
    EXPECT_EQ(principal.m_accessMode, 1u);
  };
  const auto expectCompatibility = [&](const dc::TrustedDevice& read) {
    EXPECT_EQ(read.deviceType, 3u);
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(wide(read.friendlyName), u"friendly");
    EXPECT_EQ(wide(read.hardwareId), u"HW\\1");
    EXPECT_EQ(wide(read.parentHardwareId), u"PARENT\\2");
    EXPECT_EQ(wide(read.comment), u"a comment");
    EXPECT_EQ(wide(read.instanceId), u"INST-3");
    EXPECT_EQ(wide(read.instanceIdMask), u"INST-*");
    EXPECT_EQ(wide(read.vid), u"0A5C");
    EXPECT_EQ(wide(read.pid), u"21E8");
    EXPECT_TRUE(read.useVidMask);
    EXPECT_FALSE(read.usePidMask);
    EXPECT_TRUE(read.useInstanceIdMask);
    ASSERT_EQ(read.principals.size(), 1u);
    EXPECT_EQ(read.principals[0].sid, sid);
    EXPECT_EQ(read.principals[0].type, 2u);
    EXPECT_EQ(wide(read.principals[0].login), u"svc");
    EXPECT_EQ(read.principals[0].accessRights, 1u);
  };

  dc::TrustedDevice device = Device(3);
  device.enabled = false;
  device.friendlyName = u"friendly";
  device.hardwareId = u"HW\\1";
  device.parentHardwareId = u"PARENT\\2";
  device.comment = u"a comment";
  device.instanceId = u"INST-3";
  device.instanceIdMask = u"INST-*";
  device.vid = u"0A5C";
  device.pid = u"21E8";
  device.useVidMask = true;
  device.usePidMask = false;
  device.useInstanceIdMask = true;
  // Principal type 2 with accessRights 1 maps to m_type 2 and m_accessMode 1.
  dc::Principal principal = Principal(2, sid);
  principal.login = u"svc";
  principal.accessRights = 1;
  device.principals.push_back(principal);
  dc::Settings applied;
  applied.trustedDevices.QXPOLV_Val.push_back(device);
  Apply(applied);
  ASSERT_EQ(Product().m_trustedDevices.count(), 1u);
  expectProduct(Product().m_trustedDevices[0]);

  // Read from a product record filled by hand, every other member at its default.
  Product().m_trustedDevices.clear();
  cDcTrustedDevice& stored = AddDevice(1, 3);
  stored.m_enabled = 0;
  stored.m_friendlyName = cStringObj(u"friendly");
  stored.m_hardwareId = cStringObj(u"HW\\1");
  stored.m_parentHardwareId = cStringObj(u"PARENT\\2");
  stored.m_comment = cStringObj(u"a comment");
  stored.m_instanceId = cStringObj(u"INST-3");
  stored.m_instanceIdMask = cStringObj(u"INST-*");
  stored.m_vidPid = cStringObj(u"0A5C&21E8");
  stored.m_useVidMask = 1;
  // m_usePidMask keeps its default and must read as false.
  stored.m_useInstanceIdMask = 1;
  cDcPrincipal* member = stored.m_principals.append();
  ASSERT_NE(member, nullptr);
  member->m_sid = cStringObj(u"S-1-5-21-7-8-9-1001");
  member->m_type = 2;
  member->m_login = cStringObj(u"svc");
  member->m_accessMode = 1;
  const dc::Settings read = Read();
  ASSERT_EQ(read.trustedDevices.QXPOLV_Val.size(), 1u);
  expectCompatibility(read.trustedDevices.QXPOLV_Val[0]);
}

TEST_F(DeviceControlConverter, DevicesOfAnUnexpectedTypeAreLeftOutWithATrace) {
  dc::Settings applied;
  // Type 3 is not a HID type, so it is skipped with a trace, while 22 is kept.
  applied.hidSettings.trustedHids.QXPOLV_Val.push_back(Device(3));
  applied.hidSettings.trustedHids.QXPOLV_Val.push_back(Device(22));
  // Type 21 is not an MTD type, and type 40 in the general list fails the enum conversion.
  applied.mtdSettings.trustedMtd.QXPOLV_Val.push_back(Device(21));
  applied.trustedDevices.QXPOLV_Val.push_back(Device(40));
  Apply(applied);
  ASSERT_EQ(Product().m_trustedDevices.count(), 1u);
  EXPECT_EQ(Product().m_trustedDevices[0].m_type, 22u);
  const std::string merge = local + "TryConvertTrustedDevices";
  // The general list is converted first, with three texts for its failure, then the HID and MTD
  // skips.
  EXPECT_EQ(Traces(300), (std::vector<std::string>{
                             try_convert_enum + "Unsupported value \"40\" for conversion[" + dc_enum +
                                 "DeviceType -> unsigned int]",
                             try_convert + "Unknown device type: 40",
                             merge + "Skip rule as convertion is failed.",
                             merge + "Skip rule for HID due to unexpected device type: 3",
                             merge + "Skip rule for MTD due to unexpected device type: 21"}));

  host_.tracer->clear();
  // The product now holds the written 22 record plus kind 1 type 30 and kind 3 type 99; both
  // unknown types fail the type conversion and each is skipped with the same three texts.
  AddDevice(1, 30);
  AddDevice(3, 99);
  Read();
  EXPECT_EQ(Traces(300), (std::vector<std::string>{
                             try_convert_enum + "Unsupported value \"30\" for conversion[unsigned int -> " + dc_enum +
                                 "DeviceType]",
                             try_convert + "Unknown device type: 30",
                             local + "TryConvertTrustedDevicesSkip rule as conversion is failed.",
                             try_convert_enum + "Unsupported value \"99\" for conversion[unsigned int -> " + dc_enum +
                                 "DeviceType]",
                             try_convert + "Unknown device type: 99",
                             local + "TryConvertTrustedDevicesSkip rule as conversion is failed."}));
}

TEST_F(DeviceControlConverter, PrincipalsKeepTheirIdentifiersAndSkipUnknownTypes) {
  dc::Settings applied;
  dc::TrustedDevice device = Device(3);
  // Type 0 with an empty identifier, then type 3, which has no product type, then a group of type
  // 2 with an identifier and accessRights 1.
  device.principals.push_back(Principal(0));
  device.principals.push_back(Principal(3));
  dc::Principal group = Principal(2, SidBlob(u"S-1-5-21-1-2-3-500"));
  group.accessRights = 1;
  device.principals.push_back(group);
  applied.trustedDevices.QXPOLV_Val.push_back(device);
  Apply(applied);

  ASSERT_EQ(Product().m_trustedDevices.count(), 1u);
  const cVector<cDcPrincipal>& principals = Product().m_trustedDevices[0].m_principals;
  // Type 3 is passed over, so two of the three remain, in their order.
  ASSERT_EQ(principals.count(), 2u);
  EXPECT_TRUE(principals[0].m_sid.empty());
  EXPECT_EQ(Narrow(principals[0].m_login), "user");
  EXPECT_EQ(Narrow(principals[1].m_sid), "S-1-5-21-1-2-3-500");
  EXPECT_EQ(principals[1].m_type, 2u);
  EXPECT_EQ(principals[1].m_accessMode, 1u);
  EXPECT_EQ(Traces(300), (std::vector<std::string>{
                             try_convert_enum + "Unsupported value \"3\" for conversion[" + dc_enum +
                                 "PrincipalType -> enum tDcPrincipalType]",
                             try_convert + "Unknown principal type: 3",
                             try_convert + "Skip principal as convertion is failed."}));

  // The empty identifier stays empty on reading, and the group's text turns back into the same
  // bytes.
  const dc::Settings read = Read();
  ASSERT_EQ(read.trustedDevices.QXPOLV_Val.size(), 1u);
  const auto& back = read.trustedDevices.QXPOLV_Val[0].principals;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].sid.empty());
  EXPECT_EQ(back[1].sid.size(), group.sid.size());
  EXPECT_TRUE(std::equal(back[1].sid.begin(), back[1].sid.end(), group.sid.begin()));

  // An identifier text that the system refuses fails the whole read.
  Product().m_trustedDevices[0].m_principals[1].m_sid = cStringObj(u"not an identifier");
  const Outcome refused = RunOperation([&] { Read(); });
  EXPECT_FALSE(refused.ok);
  // The failure comes from the identifier conversion itself, not from a check in the converter.
  EXPECT_EQ(refused.file, "sid_conversion");
}

TEST_F(DeviceControlConverter, IdentifierBlobsOfAnyOtherLengthFailTheApply) {
  const qor::blob_t valid = SidBlob(u"S-1-5-21-1-2-3-500");
  // One byte more and one byte less than a valid identifier.
  qor::blob_t longer = valid;
  longer.push_back(0);
  qor::blob_t shorter = valid;
  shorter.resize(valid.size() - 1);
  // Sixteen sub-authorities: the length matches the count, but the count is too high.
  qor::blob_t sixteen = Zeros(8 + 4 * 16);
  // Byte 1 holds the sub-authority count, and 8 + 4 × 16 = 72 bytes matches that count.
  sixteen[0] = 1;
  sixteen[1] = 16;
  sixteen[7] = 5;
  for (const qor::blob_t* blob : {&longer, &shorter, &sixteen}) {
    SCOPED_TRACE(blob->size());
    dc::Settings applied;
    // Sent through the monitoring principals; each blob fails Apply at the same check in
    // sid_conversion.
    applied.fileOperationsMonitoringSettings.principals.QXPOLV_Val.push_back(Principal(1, *blob));
    const Outcome failure = RunOperation([&] { Apply(applied); });
    EXPECT_FALSE(failure.ok);
    EXPECT_EQ(failure.file, "sid_conversion");
    EXPECT_EQ(failure.line, 22);
  }
}

// --- Wireless networks and anti-bridging ---

TEST_F(DeviceControlConverter, WirelessNetworksOutsideTheTablesArePassedOver) {
  const std::string wireless = local + "TryConvertWirelessSettings";
  // Each pair is encryption then authentication. Authentication 13 has no compatibility mode, so
  // the second network is passed over and the third, with authentication 12, becomes index 1.
  const std::pair<uint32_t, uint32_t> networks[] = {{0, 0}, {1, 13}, {5, 12}};
  for (const auto& [encryption, authentication] : networks) {
    cDcWifiNetwork* network = Product().m_wifi.m_networks.append();
    ASSERT_NE(network, nullptr);
    network->m_encryption = encryption;
    network->m_authentication = authentication;
    network->m_ssid = cStringObj(u"office");
  }
  const dc::Settings read = Read();
  ASSERT_EQ(read.wirelessSettings.trustedNetworks.QXPOLV_Val.size(), 2u);
  EXPECT_EQ(read.wirelessSettings.trustedNetworks.QXPOLV_Val[1].authenticationMode, 12u);
  EXPECT_EQ(Narrow(read.wirelessSettings.trustedNetworks.QXPOLV_Val[1].ssid), "office");
  // Level 700 records the sizes in and out: 3 networks in, 2 out.
  EXPECT_EQ(Traces(700), (std::vector<std::string>{
                             wireless + "Conversion of DeviceControl wireless authentication mode (Task -> CompLayer): "
                                        "source.size = 3",
                             wireless + "Conversion finished: result.size = 2"}));
  EXPECT_EQ(Traces(300), (std::vector<std::string>{
                             try_convert_enum + "Unsupported value \"13\" for conversion[enum "
                                                "tDcWirelessAuthenticationMode -> " +
                                 dc_enum + "WirelessAuthenticationMode]",
                             wireless + "Unknown authentication mode: 13"}));

  // Two bad values are reported once, for the encryption type.
  host_.tracer->clear();
  dc::Settings applied;
  // Encryption 6 and authentication 13 are both unknown; only the encryption is traced, so it is
  // checked first and the network is dropped before authentication is tried.
  applied.wirelessSettings.trustedNetworks.QXPOLV_Val.push_back(dc::TrustedWirelessNetwork{u"a", 6, 13, u""});
  Apply(applied);
  EXPECT_TRUE(Product().m_wifi.m_networks.empty());
  EXPECT_EQ(Traces(300), (std::vector<std::string>{try_convert_enum + "Unsupported value \"6\" for conversion[" +
                                                       dc_enum + "WirelessEncryptionType -> enum "
                                                                 "tDcWirelessEncryptionType]",
                                                   wireless + "Unknown encryption type: 6"}));
  // The apply direction records 1 network in and 0 out.
  EXPECT_EQ(Traces(700), (std::vector<std::string>{
                             wireless + "Conversion of DeviceControl wireless authentication mode (CompLayer -> Task): "
                                        "actualTrustedNetworks.size = 1",
                             wireless + "Conversion finished: result.size = 0"}));

  // An empty list still gives both records.
  host_.tracer->clear();
  EXPECT_TRUE(Read().wirelessSettings.trustedNetworks.QXPOLV_Val.empty());
  EXPECT_EQ(Traces(700), (std::vector<std::string>{
                             wireless + "Conversion of DeviceControl wireless authentication mode (Task -> CompLayer): "
                                        "source.size = 0",
                             wireless + "Conversion finished: result.size = 0"}));
}

TEST_F(DeviceControlConverter, AntiBridgingKeepsItsRulesButNeitherExclusionsNorTunnelControl) {
  dc::Settings applied;
  dc::AntiBridgingSettings& bridging = applied.antiBridgingSettings;
  // The switch is mandatory but not locked; tunnel control and an exclusion are set only to show
  // that they are dropped.
  bridging.enabled = {true, true, false};
  bridging.enableTunnelsControl = {true, true, true};
  bridging.exclusions.QXPOLV_Val.emplace_back().deviceId = u"device";
  // Connection types 2 and 0 are kept, and 3 is unknown and traced as the last level-300 text.
  bridging.rules.QXPOLV_Val.push_back(dc::AntiBridgingRule{true, 2});
  bridging.rules.QXPOLV_Val.push_back(dc::AntiBridgingRule{true, 3});
  bridging.rules.QXPOLV_Val.push_back(dc::AntiBridgingRule{false, 0});
  Apply(applied);
  EXPECT_EQ(Traces(300).back(), local + "TryConvertAntiBridgingRulesUnknown connection type: 3");
  ASSERT_EQ(Product().m_antiBridging.m_rules.count(), 2u);
  EXPECT_EQ(Product().m_antiBridging.m_enabled, 1u);
  // The rule list is written with the flags of the anti-bridging switch.
  EXPECT_EQ(Bits(Product().m_antiBridging.m_rules), Flags(true, false));

  // A rule's enabled word of 2 still reads as true, unlike the anti-bridging switch itself.
  Product().m_antiBridging.m_rules[1].m_enabled = 2;
  const dc::Settings read = Read();
  const dc::AntiBridgingSettings& back = read.antiBridgingSettings;
  EXPECT_EQ(FlagsOf(back.enabled), Flags(true, false));
  EXPECT_EQ(FlagsOf(back.rules), Flags(true, false));
  ASSERT_EQ(back.rules.QXPOLV_Val.size(), 2u);
  EXPECT_EQ(back.rules.QXPOLV_Val[0].connectionType, 2u);
  EXPECT_TRUE(back.rules.QXPOLV_Val[1].enabled);
  EXPECT_TRUE(back.exclusions.QXPOLV_Val.empty());
  EXPECT_FALSE(back.enableTunnelsControl.QXPOLV_Val);
  // Fields the product cannot hold read back empty, false and unflagged.
  EXPECT_EQ(FlagsOf(back.enableTunnelsControl), Flags(false, false));
}

// --- Flags and values ---

TEST_F(DeviceControlConverter, TheBusRulesFlagsLockTheWholeRuleList) {
  dc::Settings applied;
  applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{1, 1});
  // Only the bus list's pair reaches m_rules; the device and HID lists' own flags are ignored.
  SetFlags(applied.busAccessRules, false, true);
  SetFlags(applied.deviceAccessRules, true, false);
  SetFlags(applied.hidSettings.hidAccessRules, true, false);
  SetFlags(applied.extendedBluetoothSettings.allowHid, false, false);
  // The general list's flags win over the HID list's, so m_trustedDevices gets (true, false).
  SetFlags(applied.trustedDevices, true, false);
  SetFlags(applied.hidSettings.trustedHids, false, true);
  Apply(applied);
  EXPECT_EQ(Bits(Product().m_rules), Flags(false, true));
  EXPECT_EQ(Bits(Product().m_trustedDevices), Flags(true, false));

  // Reading spreads the bus list's pair over all rule lists and the Bluetooth switch, and the
  // general list's pair over all trusted lists.
  const dc::Settings read = Read();
  EXPECT_EQ(FlagsOf(read.busAccessRules), Flags(false, true));
  for (const auto* rules : {&read.deviceAccessRules, &read.hidSettings.hidAccessRules, &read.mtdSettings.mtdAccessRules})
    EXPECT_EQ(FlagsOf(*rules), Flags(false, true));
  EXPECT_EQ(FlagsOf(read.extendedBluetoothSettings.allowHid), Flags(false, true));
  for (const auto* devices : {&read.trustedDevices, &read.hidSettings.trustedHids, &read.mtdSettings.trustedMtd})
    EXPECT_EQ(FlagsOf(*devices), Flags(true, false));
  // The switch's own flags are written to m_bluetooth.
  EXPECT_EQ(Bits(Product().m_bluetooth.m_allowHid), Flags(false, false));
}

TEST_F(DeviceControlConverter, TheMonitoringTakesTheFlagsOfItsEnableSwitch) {
  const cDcFileMonitoring& monitoring = Product().m_fileMonitoring;
  const cDcFileFormats& formats = monitoring.m_formats;
  // The flags of the thirteen product members of the monitoring record, gathered into one vector
  // for comparison.
  const auto all_bits = [&] {
    return std::vector<Flags>{Bits(monitoring.m_enable),        Bits(monitoring.m_minimumFileSize),
                              Bits(monitoring.m_operationMode), Bits(monitoring.m_useFormatFilter),
                              Bits(formats.m_text),             Bits(formats.m_video),
                              Bits(formats.m_audio),            Bits(formats.m_images),
                              Bits(formats.m_executable),       Bits(formats.m_office),
                              Bits(formats.m_databases),        Bits(formats.m_archives),
                              Bits(monitoring.m_principals)};
  };
  dc::Settings applied;
  dc::FileOperationsMonitoringSettings& settings = applied.fileOperationsMonitoringSettings;
  // Flags on the size and the principals alone, with the enable switch unflagged, leave every
  // member unflagged: only the enable switch's flags are written.
  SetFlags(settings.minimumFileSize, true, true);
  SetFlags(settings.principals, true, true);
  Apply(applied);
  EXPECT_EQ(all_bits(), std::vector<Flags>(13, Flags(false, false)));

  // A mandatory enable switch spreads the same pair to all thirteen members.
  SetFlags(settings.enable, true, false);
  Apply(applied);
  EXPECT_EQ(all_bits(), std::vector<Flags>(13, Flags(true, false)));
  // No other member of the settings is touched.
  EXPECT_EQ(Bits(Product().m_allowRequestAccess), Flags(false, false));
  EXPECT_EQ(Bits(Product().m_antiBridging.m_enabled), Flags(false, false));

  // On reading, every monitoring field takes the enable switch's flags.
  const dc::FileOperationsMonitoringSettings read = Read().fileOperationsMonitoringSettings;
  for (const Flags& flags :
       {FlagsOf(read.enable), FlagsOf(read.minimumFileSize), FlagsOf(read.useFileFormatFilter),
        FlagsOf(read.fileOperations.write), FlagsOf(read.fileOperations.remove), FlagsOf(read.fileFormatFilter.text),
        FlagsOf(read.fileFormatFilter.archives), FlagsOf(read.principals)})
    EXPECT_EQ(flags, Flags(true, false));
}

// Every field of the file-operations monitoring with a value of its own, twice, with the
// switches turned the other way the second time, so that two neighbours swapped or a switch
// dropped shows. The whole record takes the flags of its enable switch, both ways; the two
// operation switches are one operation mode in the product.
TEST_F(DeviceControlConverter, EachMonitoringFieldTravelsBetweenItsOwnMemberAndFieldWithTheFlagsOfTheSwitch) {
  namespace dft = distinct_field_table;
  using Principals = qor::types::vector_t<dc::Principal>;
  cDeviceControlSettings& product = Product();
  cDcFileMonitoring& monitoring = product.m_fileMonitoring;
  cDcFileFormats& formats = monitoring.m_formats;
  const char* const leader = "enable";
  // Two passes with switches set the opposite way and different sizes, so no value holds by
  // chance.
  for (const bool flip : {false, true}) {
    SCOPED_TRACE(flip);
    DistinctFieldTable<dc::Settings> table;
    size_t row = 0;
    // Switches alternate along the rows, so that no switch has the value of the row before
    // nor of the row three back.
    const auto addSwitch = [&](const char* name, auto compatOf, uint32_t& member) {
      // With flip false, enable at row 0 is on, useFileFormatFilter at row 2 is on, text at row 3
      // is off and video at row 4 is on; flip true inverts each.
      const bool on = (row++ % 2 == 0) != flip;
      table.Add(name, compatOf, [&] { return FieldOf(product, member); }, on, on ? 1u : 0u);
      // Every switch except enable takes enable's flags; the pointer comparison works because
      // leader itself is passed for the enable row.
      if (name != leader) table.SharingFlagsOf(leader);
    };
    addSwitch(leader, [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.enable; }, monitoring.m_enable);
    table
        .Add(
            "minimumFileSize", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.minimumFileSize; },
            [&] { return FieldOf(product, monitoring.m_minimumFileSize); }, flip ? 8193u : 4097u, flip ? 8193u : 4097u)
        .SharingFlagsOf(leader);
    // The size takes row 1, so the switches after it keep alternating from row 2.
    ++row;
    addSwitch(
        "useFileFormatFilter", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.useFileFormatFilter; },
        monitoring.m_useFormatFilter);
    addSwitch(
        "text", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.text; },
        formats.m_text);
    addSwitch(
        "video", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.video; },
        formats.m_video);
    addSwitch(
        "audio", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.audio; },
        formats.m_audio);
    addSwitch(
        "images", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.images; },
        formats.m_images);
    addSwitch(
        "executable", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.executable; },
        formats.m_executable);
    addSwitch(
        "office", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.office; },
        formats.m_office);
    addSwitch(
        "databases", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.databases; },
        formats.m_databases);
    addSwitch(
        "archives", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileFormatFilter.archives; },
        formats.m_archives);
    // Applied: an empty identifier with login user and type 0, and a type-2 group with an
    // identifier. On the product side different logins and identifiers are written, so the read is
    // checked against other values.
    table
        .AddWith(
            "principals", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.principals; },
            [&] { return FieldOf(product, monitoring.m_principals); },
            [](Principals& principals) {
              principals.push_back(Principal(0));
              dc::Principal group = Principal(2, SidBlob(u"S-1-5-21-1-2-3-500"));
              group.accessRights = 1;
              principals.push_back(group);
            },
            [](const cVector<cDcPrincipal>& principals) {
              ASSERT_EQ(principals.count(), 2u);
              EXPECT_TRUE(principals[0].m_sid.empty());
              EXPECT_EQ(Narrow(principals[0].m_login), "user");
              EXPECT_EQ(principals[0].m_type, 0u);
              EXPECT_EQ(Narrow(principals[1].m_sid), "S-1-5-21-1-2-3-500");
              EXPECT_EQ(principals[1].m_type, 2u);
              EXPECT_EQ(principals[1].m_accessMode, 1u);
            },
            [](cVector<cDcPrincipal>& principals) {
              ASSERT_EQ(principals.resize(2), 0);
              principals[0].m_login = cStringObj(u"operator");
              principals[1].m_type = 2;
              principals[1].m_sid = cStringObj(u"S-1-5-21-1-2-3-501");
              principals[1].m_login = cStringObj(u"group");
              principals[1].m_accessMode = 1;
            },
            [](const Principals& principals) {
              ASSERT_EQ(principals.size(), 2u);
              EXPECT_TRUE(principals[0].sid.empty());
              EXPECT_EQ(dft::Plain(principals[0].login), u"operator");
              EXPECT_EQ(principals[0].type, 0u);
              EXPECT_EQ(principals[1].sid, SidBlob(u"S-1-5-21-1-2-3-501"));
              EXPECT_EQ(dft::Plain(principals[1].login), u"group");
              EXPECT_EQ(principals[1].type, 2u);
              EXPECT_EQ(principals[1].accessRights, 1u);
            })
        .SharingFlagsOf(leader);
    // Write off and remove on is the remove mode, both on the mode of both.
    const uint32_t mode = flip ? 1u : 2u;
    const auto addOperation = [&](const char* name, auto compatOf, bool on) {
      table
          .AddWith(
              name, compatOf, [&] { return FieldOf(product, monitoring.m_operationMode); },
              [on](auto& value) { value = on; }, [mode](const uint32_t& member) { EXPECT_EQ(member, mode); },
              [mode](uint32_t& member) { member = mode; }, [on](const auto& value) { EXPECT_EQ(bool(value), on); })
          .SharingFlagsOf(leader);
    };
    // Write is on in the first pass and off in the second, while remove is on both times, giving
    // mode 2 then mode 1.
    addOperation(
        "fileOperations.write", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileOperations.write; },
        !flip);
    addOperation(
        "fileOperations.remove", [](auto& s) -> auto& { return s.fileOperationsMonitoringSettings.fileOperations.remove; },
        true);

    dc::Settings in;
    table.Fill(in);
    Apply(in);
    table.ExpectApplied();

    // Masks cleared so that the read's flags come only from FillProduct.
    product.m_mandatoryMask = {};
    product.m_lockedMask = {};
    table.FillProduct();
    table.ExpectRead(Read());
  }
}

TEST_F(DeviceControlConverter, FileOperationsFollowTheOperationMode) {
  struct Mode {
    uint32_t product;
    bool write;
    bool remove;
  };
  // Reading modes 0 to 3 gives write only, remove only, both, then neither.
  for (const Mode& mode : {Mode{0, true, false}, Mode{1, false, true}, Mode{2, true, true}, Mode{3, false, false}}) {
    SCOPED_TRACE(mode.product);
    Product().m_fileMonitoring.m_operationMode = mode.product;
    const dc::Settings read = Read();
    EXPECT_EQ(read.fileOperationsMonitoringSettings.fileOperations.write.QXPOLV_Val, mode.write);
    EXPECT_EQ(read.fileOperationsMonitoringSettings.fileOperations.remove.QXPOLV_Val, mode.remove);
  }
  // Applying both switches off writes 0, the same mode as write only.
  for (const Mode& mode : {Mode{0, true, false}, Mode{1, false, true}, Mode{2, true, true}, Mode{0, false, false}}) {
    SCOPED_TRACE(testing::Message() << mode.write << mode.remove);
    dc::Settings applied;
    applied.fileOperationsMonitoringSettings.fileOperations.write.QXPOLV_Val = mode.write;
    applied.fileOperationsMonitoringSettings.fileOperations.remove.QXPOLV_Val = mode.remove;
    // The mode starts at 7 so that every write shows, including a write of 0.
    Product().m_fileMonitoring.m_operationMode = 7;
    Apply(applied);
    EXPECT_EQ(Product().m_fileMonitoring.m_operationMode, mode.product);
  }
  // Both switches off come back as write.
  const dc::Settings read = Read();
  EXPECT_TRUE(read.fileOperationsMonitoringSettings.fileOperations.write.QXPOLV_Val);
}

TEST_F(DeviceControlConverter, SomeSwitchesReadOnlyTheWordOneAsTrue) {
  cDeviceControlSettings& product = Product();
  // With the value 2, the format switches, monitoring enable, anti-bridging switch and Bluetooth
  // switch read true only for 1, while notifyOnly and allowRequestAccess read any nonzero word as
  // true.
  product.m_fileMonitoring.m_formats.m_text = 2;
  product.m_fileMonitoring.m_formats.m_video = 1;
  product.m_fileMonitoring.m_enable = 2;
  product.m_antiBridging.m_enabled = 2;
  product.m_bluetooth.m_allowHid = 2;
  product.m_notifyOnly = 2;
  product.m_allowRequestAccess = 2;
  const dc::Settings read = Read();
  EXPECT_FALSE(read.fileOperationsMonitoringSettings.fileFormatFilter.text.QXPOLV_Val);
  EXPECT_TRUE(read.fileOperationsMonitoringSettings.fileFormatFilter.video.QXPOLV_Val);
  EXPECT_FALSE(read.fileOperationsMonitoringSettings.enable.QXPOLV_Val);
  EXPECT_FALSE(read.antiBridgingSettings.enabled.QXPOLV_Val);
  EXPECT_FALSE(read.extendedBluetoothSettings.allowHid.QXPOLV_Val);
  EXPECT_TRUE(read.notifyOnly.QXPOLV_Val);
  EXPECT_TRUE(read.allowRequestAccess.QXPOLV_Val);

  // Applying the read settles the words: notifyOnly 2 becomes 1 and text 2 becomes 0.
  Apply(read);
  EXPECT_EQ(product.m_notifyOnly, 1u);
  EXPECT_EQ(product.m_fileMonitoring.m_formats.m_text, 0u);
}

// The schedules and the anti-bridging rules with elements whose every field has a value of
// its own; the rules take the flags of the anti-bridging switch.
TEST_F(DeviceControlConverter, ScheduleAndBridgingElementsTravelFieldByFieldWithTheirListsFlags) {
  namespace dft = distinct_field_table;
  cDeviceControlSettings& product = Product();
  // 21 bytes counting up from first, so the maps of different schedules differ at every byte.
  const auto map = [](uint8_t first) {
    qor::blob_t bytes;
    for (uint8_t i = 0; i < 21; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
    return bytes;
  };
  DistinctFieldTable<dc::Settings> table;
  // A schedule's enabled maps to m_timeMap.m_enabled and its data to m_timeMap.m_map; the product
  // side of the row uses other ids, names and maps.
  table.AddWith(
      "schedules", [](auto& s) -> auto& { return s.schedules; }, [&] { return FieldOf(product, product.m_schedules); },
      [&](qor::types::vector_t<dc::Schedule>& schedules) {
        schedules.push_back({});
        schedules[0].enabled = true;
        schedules[0].id = 7;
        schedules[0].name = u"mornings";
        schedules[0].data = map(0x10);
        schedules.push_back({});
        schedules[1].id = 8;
        schedules[1].name = u"nights";
        schedules[1].data = map(0x40);
      },
      [&](const cVector<cDcSchedule>& schedules) {
        ASSERT_EQ(schedules.count(), 2u);
        EXPECT_EQ(schedules[0].m_timeMap.m_enabled, 1u);
        EXPECT_EQ(schedules[0].m_id, 7u);
        EXPECT_EQ(Narrow(schedules[0].m_name), "mornings");
        EXPECT_EQ(std::vector<uint8_t>(std::begin(schedules[0].m_timeMap.m_map), std::end(schedules[0].m_timeMap.m_map)),
                  dft::Plain(map(0x10)));
        EXPECT_EQ(schedules[1].m_timeMap.m_enabled, 0u);
        EXPECT_EQ(schedules[1].m_id, 8u);
        EXPECT_EQ(Narrow(schedules[1].m_name), "nights");
        EXPECT_EQ(std::vector<uint8_t>(std::begin(schedules[1].m_timeMap.m_map), std::end(schedules[1].m_timeMap.m_map)),
                  dft::Plain(map(0x40)));
      },
      [&](cVector<cDcSchedule>& schedules) {
        ASSERT_EQ(schedules.resize(2), 0);
        schedules[0].m_timeMap.m_enabled = 0;
        schedules[0].m_id = 9;
        schedules[0].m_name = cStringObj(u"evenings");
        const qor::blob_t first = map(0x70);
        std::copy(first.begin(), first.end(), schedules[0].m_timeMap.m_map);
        schedules[1].m_timeMap.m_enabled = 1;
        schedules[1].m_id = 10;
        schedules[1].m_name = cStringObj(u"weekends");
        const qor::blob_t second = map(0xA0);
        std::copy(second.begin(), second.end(), schedules[1].m_timeMap.m_map);
      },
      [&](const qor::types::vector_t<dc::Schedule>& schedules) {
        ASSERT_EQ(schedules.size(), 2u);
        EXPECT_FALSE(schedules[0].enabled);
        EXPECT_EQ(schedules[0].id, 9u);
        EXPECT_EQ(dft::Plain(schedules[0].name), u"evenings");
        EXPECT_EQ(schedules[0].data, map(0x70));
        EXPECT_TRUE(schedules[1].enabled);
        EXPECT_EQ(schedules[1].id, 10u);
        EXPECT_EQ(dft::Plain(schedules[1].name), u"weekends");
        EXPECT_EQ(schedules[1].data, map(0xA0));
      });
  table.Add(
      "antiBridgingSettings.enabled", [](auto& s) -> auto& { return s.antiBridgingSettings.enabled; },
      [&] { return FieldOf(product, product.m_antiBridging.m_enabled); }, true, 1u);
  // The rules take the anti-bridging switch's flags rather than flags of their own.
  table
      .AddWith(
          "antiBridgingSettings.rules", [](auto& s) -> auto& { return s.antiBridgingSettings.rules; },
          [&] { return FieldOf(product, product.m_antiBridging.m_rules); },
          [](qor::types::vector_t<dc::AntiBridgingRule>& rules) {
            rules.push_back({});
            rules[0].enabled = true;
            rules[0].connectionType = 2;
            rules.push_back({});
            rules[1].connectionType = 1;
          },
          [](const cVector<cDcBridgingRule>& rules) {
            ASSERT_EQ(rules.count(), 2u);
            EXPECT_EQ(rules[0].m_enabled, 1u);
            EXPECT_EQ(rules[0].m_connectionType, 2u);
            EXPECT_EQ(rules[1].m_enabled, 0u);
            EXPECT_EQ(rules[1].m_connectionType, 1u);
          },
          [](cVector<cDcBridgingRule>& rules) {
            ASSERT_EQ(rules.resize(2), 0);
            rules[0].m_enabled = 0;
            rules[0].m_connectionType = 1;
            rules[1].m_enabled = 1;
            rules[1].m_connectionType = 0;
          },
          [](const qor::types::vector_t<dc::AntiBridgingRule>& rules) {
            ASSERT_EQ(rules.size(), 2u);
            EXPECT_FALSE(rules[0].enabled);
            EXPECT_EQ(rules[0].connectionType, 1u);
            EXPECT_TRUE(rules[1].enabled);
            EXPECT_EQ(rules[1].connectionType, 0u);
          })
      .SharingFlagsOf("antiBridgingSettings.enabled");

  dc::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();

  product.m_mandatoryMask = {};
  product.m_lockedMask = {};
  table.FillProduct();
  table.ExpectRead(Read());
}

TEST_F(DeviceControlConverter, SchedulesCarryAtMostTheWholeTimeMap) {
  // A full map, a short map and an empty map.
  for (const size_t length : {21u, 5u, 0u}) {
    SCOPED_TRACE(length);
    dc::Settings applied;
    dc::Schedule schedule;
    schedule.enabled = false;
    schedule.id = 9;
    schedule.name = u"working hours";
    for (size_t i = 0; i < length; ++i) schedule.data.push_back(static_cast<uint8_t>(i + 1));
    applied.schedules.QXPOLV_Val.push_back(schedule);
    SetFlags(applied.schedules, true, true);
    Apply(applied);
    ASSERT_EQ(Product().m_schedules.count(), 1u);
    EXPECT_EQ(Product().m_schedules[0].m_timeMap.m_enabled, 0u);
    EXPECT_EQ(Bits(Product().m_schedules), Flags(true, true));

    const dc::Settings read = Read();
    ASSERT_EQ(read.schedules.QXPOLV_Val.size(), 1u);
    const dc::Schedule& back = read.schedules.QXPOLV_Val[0];
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.id, 9u);
    EXPECT_EQ(Narrow(back.name), "working hours");
    EXPECT_EQ(FlagsOf(read.schedules), Flags(true, true));
    // Bytes not given read back as 0xFF: a 5-byte map reads as 1 to 5 followed by sixteen 0xFF
    // bytes.
    std::vector<uint8_t> expected(21, 0xFF);
    std::copy(schedule.data.begin(), schedule.data.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(back.data.begin(), back.data.end()), expected);
  }

  dc::Settings applied;
  // 22 bytes, one more than the map holds, fails Apply at the converter's check.
  applied.schedules.QXPOLV_Val.emplace_back().data = Zeros(22);
  const Outcome failure = RunOperation([&] { Apply(applied); });
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.file, converter_file);
  EXPECT_EQ(failure.line, 526);
  EXPECT_EQ(Product().m_schedules.count(), 1u) << "the list is kept";
}

TEST_F(DeviceControlConverter, ChecksOfTheTracerAndOfTheProfileFailAtTheirLines) {
  // The locator reports success but hands back no tracer, so read and apply each fail at their own
  // tracer check.
  host_.locator->succeed_with_null(qor::ITracer::iid);
  const Outcome read = RunOperation([&] { Read(); });
  const Outcome applied = RunOperation([&] { Apply(dc::Settings()); });
  // The tracer is given back before the profile checks below.
  host_.locator->provide(qor::ITracer::iid, host_.tracer.get());
  EXPECT_EQ((std::pair(read.file, read.line)), (std::pair(std::string(converter_file), 689)));
  EXPECT_EQ((std::pair(applied.file, applied.line)), (std::pair(std::string(converter_file), 815)));

  for (const bool other : {false, true}) {
    SCOPED_TRACE(other);
    // No settings object in the first pass, an inventory object in the second; each fails at the
    // profile check of read or apply.
    profile_.m_settings.m_settingsObject.reset();
    if (other) {
      ASSERT_EQ(profile_.m_settings.m_settingsObject.create(cDeviceControlInventorySettings::ser_id), 0);
    }
    const Outcome wrongRead = RunOperation([&] { Read(); });
    EXPECT_EQ((std::pair(wrongRead.file, wrongRead.line)), (std::pair(std::string(converter_file), 692)));
    const Outcome wrongApply = RunOperation([&] { Apply(dc::Settings()); });
    EXPECT_EQ((std::pair(wrongApply.file, wrongApply.line)), (std::pair(std::string(converter_file), 818)));
  }
}

TEST_F(DeviceControlConverter, ARuleListThatCannotGrowFailsTheApplyAndIsKept) {
  AddRule(0, 3, 1);
  AddDevice(1, 4);
  dc::Settings applied;
  applied.enabled.QXPOLV_Val = true;
  applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{1, 0});
  applied.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{2, 0});
  // An allocation is made to fail during Apply, which lets std::bad_alloc out of the converter.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(Apply(applied), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
  // The old rule list survives with its one record.
  ASSERT_EQ(Product().m_rules.count(), 1u);
  EXPECT_EQ(Product().m_rules[0].m_type, 3u);
  // The switch before the rules is written, the devices after them are not.
  EXPECT_EQ(profile_.m_settings.m_enabled, 1u);
  EXPECT_EQ(Product().m_trustedDevices.count(), 1u);
}

TEST_F(DeviceControlConverter, TheProfileOfTheGivenProfileInfoIsUsed) {
  // A second profile with its own product record, reached only through its ProfileInfo name.
  cTmProfileInfo& other = store_.profiles["DeviceControlTask"];
  ASSERT_EQ(other.m_settings.m_settingsObject.create(cDeviceControlSettings::ser_id), 0);
  static_cast<cDeviceControlSettings&>(*other.m_settings.m_settingsObject.get()).m_notifyOnly = 1;
  const ProfileInfo task(qor::string8_t("DeviceControlTask"), qor::string8_t("devctl"), true, false);
  EXPECT_TRUE(Converter::GetSettings(converter_, store_, task).notifyOnly.QXPOLV_Val);

  dc::Settings applied;
  applied.blockMsg.QXPOLV_Val = u"blocked";
  Converter::ApplySettings(converter_, applied, store_, task.name);
  // Only the named profile is written back to the store.
  EXPECT_EQ(store_.written, std::vector<std::string>{"DeviceControlTask"});
  EXPECT_EQ(Narrow(static_cast<cDeviceControlSettings&>(*other.m_settings.m_settingsObject.get()).m_blockMessage),
            "blocked");
  // The fixture's own product record is left untouched.
  EXPECT_TRUE(Product().m_blockMessage.empty());
}

TEST_F(DeviceControlConverter, TheDispatchAppliesAndReadsBackRepresentableSettings) {
  dremo_settings_compatibility::SettingsManager manager = Manager<dremo_settings_compatibility::ConverterFor>(2);
  qor::any_struct_t applied = Hold(settings_id);
  auto& settings = *static_cast<dc::Settings*>(applied.object());
  settings.enabled = {true, true, false};
  // Every rule list gets the same flags, because a read gives them all the bus list's pair.
  settings.busAccessRules = {{}, false, true};
  settings.busAccessRules.QXPOLV_Val.push_back(dc::BusAccessRule{3, 2});
  settings.deviceAccessRules = {{}, false, true};
  // A general device rule of type 4 with verdict 4, one principal and one entry allowing read.
  dc::DeviceAccessRule rule = DeviceRule(4, 4);
  rule.attributes.emplace_back().principals.push_back(Principal(1, SidBlob(u"S-1-5-32-544")));
  rule.attributes[0].allowedOperations.emplace_back().allowRead = true;
  settings.deviceAccessRules.QXPOLV_Val.push_back(rule);
  settings.hidSettings.hidAccessRules = {{}, false, true};
  // Type 22 is a HID type, so it stays in the HID list.
  settings.hidSettings.hidAccessRules.QXPOLV_Val.push_back(DeviceRule(22, 1));
  settings.mtdSettings.mtdAccessRules = {{}, false, true};
  // The Bluetooth switch's flags match the rule lists', since they are read from them.
  settings.extendedBluetoothSettings.allowHid = {true, false, true};
  // All three trusted lists share (true, true), the general list's pair.
  settings.trustedDevices = {{}, true, true};
  dc::TrustedDevice device = Device(2);
  device.vid = u"0781";
  device.pid = u"5567";
  device.instanceId = u"instance";
  settings.trustedDevices.QXPOLV_Val.push_back(device);
  settings.hidSettings.trustedHids = {{}, true, true};
  settings.mtdSettings.trustedMtd = {{}, true, true};
  settings.mtdSettings.trustedMtd.QXPOLV_Val.push_back(Device(7));
  settings.wirelessSettings.trustedNetworks = {{}, true, false};
  // Encryption 3 and authentication 7 are both in the converter's tables, since nothing may be
  // passed over.
  settings.wirelessSettings.trustedNetworks.QXPOLV_Val.push_back(dc::TrustedWirelessNetwork{u"office", 3, 7, u"hq"});
  dc::Schedule schedule;
  schedule.enabled = true;
  schedule.id = 2;
  schedule.name = u"nights";
  // Exactly 21 bytes, so no 0xFF filling alters the map on reading.
  schedule.data = Zeros(21);
  settings.schedules = {{}, false, true};
  settings.schedules.QXPOLV_Val.push_back(schedule);
  settings.blockMsg = {u"blocked", true, false};
  settings.complaintAddress = {u"admin@example.org", false, true};
  settings.complaintSubject = {u"access", true, true};
  settings.complaintMsg = {u"please", false, false};
  settings.allowRequestAccess = {true, true, false};
  dc::FileOperationsMonitoringSettings& monitoring = settings.fileOperationsMonitoringSettings;
  // Every monitoring field has the enable switch's flags, and write with remove on is mode 2,
  // which reads back as both.
  monitoring.enable = {true, true, true};
  // A size above 32 bits is expected back unchanged.
  monitoring.minimumFileSize = {1ull << 40, true, true};
  monitoring.fileOperations.write = {true, true, true};
  monitoring.fileOperations.remove = {true, true, true};
  monitoring.useFileFormatFilter = {true, true, true};
  // Only video is on among the formats.
  for (PolicyValue<qor::bool_t>* format :
       {&monitoring.fileFormatFilter.text, &monitoring.fileFormatFilter.video, &monitoring.fileFormatFilter.audio,
        &monitoring.fileFormatFilter.images, &monitoring.fileFormatFilter.executable,
        &monitoring.fileFormatFilter.office, &monitoring.fileFormatFilter.databases,
        &monitoring.fileFormatFilter.archives})
    *format = {format == &monitoring.fileFormatFilter.video, true, true};
  monitoring.principals = {{}, true, true};
  monitoring.principals.QXPOLV_Val.push_back(Principal(0));
  // The anti-bridging rules share the switch's flags (false, true).
  settings.antiBridgingSettings.enabled = {true, false, true};
  settings.antiBridgingSettings.rules = {{}, false, true};
  settings.antiBridgingSettings.rules.QXPOLV_Val.push_back(dc::AntiBridgingRule{true, 1});
  settings.notifyOnly = {true, false, true};

  const auto profiles = manager.ApplySettings(applied, store_);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(std::string(profiles[0].name.data(), profiles[0].name.size()), profile_name);
  const qor::any_struct_t read = manager.GetSettings(settings_id, store_);
  EXPECT_EQ(meta::helpers::ToJsonOrThrow(host_.services(), meta::helpers::ViewOf(read)),
            meta::helpers::ToJsonOrThrow(host_.services(), meta::helpers::ViewOf(applied)));
  // No element was passed over, so the equality covers every list in full.
  EXPECT_TRUE(Traces(300).empty());
}

}  // namespace
