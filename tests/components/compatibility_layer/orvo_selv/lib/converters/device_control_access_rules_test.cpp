// The four access-rule lists and the trusted wireless networks of device control, with
// elements whose every field has a value of its own. The rule lists share one product list:
// applied, they follow each other in it; read, their records are mixed in it, so an element
// that lands in the wrong list, in the wrong order or with a neighbour's field shows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "component_settings_fixture.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "converters/device_control_settings_converter.h"
#include "distinct_field_table.h"

namespace {

namespace dc = dremo_settings_compatibility::orvo::DeviceControl;
namespace dft = distinct_field_table;
using Converter = dremo_settings_compatibility::orvo::DeviceControlSettingsConverter;

// Names the fixture's profile record, and is also the name that Read and Apply pass to the
// converter.
const char* const profile_name = "DeviceControl";

// The flags of the operations mask.
constexpr uint32_t connect_flag = 0x01;
constexpr uint32_t read_flag = 0x02;
constexpr uint32_t write_flag = 0x04;
constexpr uint32_t disconnect_flag = 0x08;
constexpr uint32_t delete_flag = 0x10;

// One element as both sides hold it. Where the two sides differ, both values are given: a
// verdict and its product action, the five operation switches and their mask, an identifier
// in binary and in text (null for none).
struct Principal {
  // A null sid means no identifier. SidBlob then gives an empty blob, and StoreText leaves the
  // product text unassigned.
  const char16_t* sid;
  uint32_t type;
  const char16_t* login;
  uint32_t rights;
};
struct Operations {
  bool enabled;
  uint32_t scheduleId;
  uint32_t mask;
  bool adb;
};
struct Attribute {
  std::vector<Principal> principals;
  std::vector<Operations> operations;
  uint32_t priority;
};
// verdict is the compatibility value and action the product's value. Each rule gives both rather
// than deriving one from the other.
struct BusRule {
  uint32_t busType;
  uint32_t verdict;
  uint32_t action;
};
struct DeviceRule {
  uint32_t deviceType;
  uint32_t verdict;
  uint32_t action;
  bool audit;
  bool iTunes;
  std::vector<Attribute> attributes;
};
// Null texts are compared as empty on both sides.
struct Network {
  const char16_t* ssid;
  uint32_t encryption;
  uint32_t authentication;
  const char16_t* comment;
};

// A list's elements both ways: those applied, which the product list holds from `first` on,
// and those stored in the product list at `places`, which are read back.
template <typename Element>
struct ListElements {
  // applied elements fill the product list from index first on. places gives the index of each
  // stored element, so stored elements of different lists can be interleaved in one product list.
  std::vector<Element> applied;
  uint32_t first;
  std::vector<Element> stored;
  std::vector<uint32_t> places;
};

// The conversion must return 0. A null text gives an empty blob.
qor::blob_t SidBlob(const char16_t* text) {
  qor::blob_t sid;
  if (text != nullptr) {
    EXPECT_EQ(dremo_settings_compatibility::ConvertStringSidToBlob(text, sid), 0);
  }
  return sid;
}

// Maps null to the empty text, which is what a missing login, SSID or comment reads as.
std::u16string Text(const char16_t* text) { return text != nullptr ? text : u""; }

// --- The compatibility side ---

dc::Principal ToCompatibility(const Principal& principal) {
  dc::Principal converted;
  converted.sid = SidBlob(principal.sid);
  converted.type = principal.type;
  converted.login = principal.login;
  converted.accessRights = principal.rights;
  return converted;
}

// Splits the mask into five switches, one per flag. For example, connect_flag | write_flag (0x05)
// sets only allowConnect and allowWrite.
dc::AllowedOperations ToCompatibility(const Operations& operations) {
  dc::AllowedOperations converted;
  converted.enabled = operations.enabled;
  converted.scheduleId = operations.scheduleId;
  converted.allowConnect = (operations.mask & connect_flag) != 0;
  converted.allowRead = (operations.mask & read_flag) != 0;
  converted.allowWrite = (operations.mask & write_flag) != 0;
  converted.allowDisconnect = (operations.mask & disconnect_flag) != 0;
  converted.allowDelete = (operations.mask & delete_flag) != 0;
  converted.allowAdbAccess = operations.adb;
  return converted;
}

// A bus rule on the compatibility side holds only a type and a verdict; the product action has no
// place in it.
dc::BusAccessRule ToCompatibility(const BusRule& rule) { return dc::BusAccessRule{rule.busType, rule.verdict}; }

dc::DeviceAccessRule ToCompatibility(const DeviceRule& rule) {
  dc::DeviceAccessRule converted;
  converted.deviceType = rule.deviceType;
  converted.verdict = rule.verdict;
  converted.audit = rule.audit;
  converted.allowITunesAccess = rule.iTunes;
  for (const Attribute& attribute : rule.attributes) {
    dc::Attribute& element = converted.attributes.emplace_back();
    for (const Principal& principal : attribute.principals) element.principals.push_back(ToCompatibility(principal));
    for (const Operations& operations : attribute.operations)
      element.allowedOperations.push_back(ToCompatibility(operations));
    element.rulePriority = attribute.priority;
  }
  return converted;
}

dc::TrustedWirelessNetwork ToCompatibility(const Network& network) {
  return dc::TrustedWirelessNetwork{network.ssid, network.encryption, network.authentication, network.comment};
}

void ExpectCompatibility(const dc::Principal& read, const Principal& principal) {
  EXPECT_EQ(read.sid, SidBlob(principal.sid));
  EXPECT_EQ(read.type, principal.type);
  EXPECT_EQ(dft::Plain(read.login), Text(principal.login));
  EXPECT_EQ(read.accessRights, principal.rights);
}

void ExpectCompatibility(const dc::AllowedOperations& read, const Operations& operations) {
  // Reuses ToCompatibility, so the expected switches come from the same split of the mask that the
  // applied elements got.
  const dc::AllowedOperations expected = ToCompatibility(operations);
  EXPECT_EQ(read.enabled, expected.enabled);
  EXPECT_EQ(read.scheduleId, expected.scheduleId);
  EXPECT_EQ(read.allowConnect, expected.allowConnect);
  EXPECT_EQ(read.allowRead, expected.allowRead);
  EXPECT_EQ(read.allowWrite, expected.allowWrite);
  EXPECT_EQ(read.allowDisconnect, expected.allowDisconnect);
  EXPECT_EQ(read.allowDelete, expected.allowDelete);
  EXPECT_EQ(read.allowAdbAccess, expected.allowAdbAccess);
}

void ExpectCompatibility(const dc::BusAccessRule& read, const BusRule& rule) {
  EXPECT_EQ(read.busType, rule.busType);
  EXPECT_EQ(read.verdict, rule.verdict);
}

void ExpectCompatibility(const dc::DeviceAccessRule& read, const DeviceRule& rule) {
  EXPECT_EQ(read.deviceType, rule.deviceType);
  EXPECT_EQ(read.verdict, rule.verdict);
  EXPECT_EQ(read.audit, rule.audit);
  EXPECT_EQ(read.allowITunesAccess, rule.iTunes);
  // An ASSERT returns from this helper on a size mismatch, so the loops below never index past the
  // read list.
  ASSERT_EQ(read.attributes.size(), rule.attributes.size());
  for (size_t a = 0; a < rule.attributes.size(); ++a) {
    SCOPED_TRACE(testing::Message() << "attribute " << a);
    const dc::Attribute& attribute = read.attributes[a];
    const Attribute& expected = rule.attributes[a];
    EXPECT_EQ(attribute.rulePriority, expected.priority);
    ASSERT_EQ(attribute.principals.size(), expected.principals.size());
    for (size_t p = 0; p < expected.principals.size(); ++p)
      ExpectCompatibility(attribute.principals[p], expected.principals[p]);
    ASSERT_EQ(attribute.allowedOperations.size(), expected.operations.size());
    for (size_t o = 0; o < expected.operations.size(); ++o)
      ExpectCompatibility(attribute.allowedOperations[o], expected.operations[o]);
  }
}

void ExpectCompatibility(const dc::TrustedWirelessNetwork& read, const Network& network) {
  EXPECT_EQ(dft::Plain(read.ssid), Text(network.ssid));
  EXPECT_EQ(read.encryptionType, network.encryption);
  EXPECT_EQ(read.authenticationMode, network.authentication);
  EXPECT_EQ(dft::Plain(read.comment), Text(network.comment));
}

// --- The product side ---

void StoreText(cStringObj& member, const char16_t* text) {
  // A null text leaves the member unassigned rather than storing an empty string.
  if (text != nullptr) dft::Assign(member, Text(text));
}

void FillProduct(cDcPrincipal& stored, const Principal& principal) {
  StoreText(stored.m_sid, principal.sid);
  stored.m_type = principal.type;
  StoreText(stored.m_login, principal.login);
  stored.m_accessMode = principal.rights;
}

void FillProduct(cDcAccessRule& stored, const BusRule& rule) {
  // m_kind 0 marks a bus rule and 1 a device rule in the shared m_rules list. The ExpectProduct
  // overloads check the same values.
  stored.m_kind = 0;
  stored.m_type = rule.busType;
  stored.m_action = rule.action;
}

void FillProduct(cDcAccessRule& stored, const DeviceRule& rule) {
  stored.m_kind = 1;
  stored.m_type = rule.deviceType;
  stored.m_action = rule.action;
  stored.m_audit = rule.audit ? 1 : 0;
  stored.m_allowITunes = rule.iTunes ? 1 : 0;
  // resize must return 0. The loops then run over the product's own counts, which now match the
  // source sizes.
  ASSERT_EQ(stored.m_attributes.resize(static_cast<uint32_t>(rule.attributes.size())), 0);
  for (uint32_t a = 0; a < stored.m_attributes.count(); ++a) {
    cDcRuleAttribute& attribute = stored.m_attributes[a];
    const Attribute& from = rule.attributes[a];
    attribute.m_priority = from.priority;
    ASSERT_EQ(attribute.m_principals.resize(static_cast<uint32_t>(from.principals.size())), 0);
    for (uint32_t p = 0; p < attribute.m_principals.count(); ++p)
      FillProduct(attribute.m_principals[p], from.principals[p]);
    ASSERT_EQ(attribute.m_operations.resize(static_cast<uint32_t>(from.operations.size())), 0);
    for (uint32_t o = 0; o < attribute.m_operations.count(); ++o) {
      cDcOperations& operations = attribute.m_operations[o];
      operations.m_enabled = from.operations[o].enabled ? 1 : 0;
      operations.m_scheduleId = from.operations[o].scheduleId;
      operations.m_mask = from.operations[o].mask;
      operations.m_adbAccess = from.operations[o].adb ? 1 : 0;
    }
  }
}

void FillProduct(cDcWifiNetwork& stored, const Network& network) {
  StoreText(stored.m_ssid, network.ssid);
  stored.m_encryption = network.encryption;
  stored.m_authentication = network.authentication;
  StoreText(stored.m_comment, network.comment);
}

void ExpectProduct(const cDcPrincipal& stored, const Principal& principal) {
  EXPECT_EQ(dft::Plain(stored.m_sid), Text(principal.sid));
  EXPECT_EQ(stored.m_type, principal.type);
  EXPECT_EQ(dft::Plain(stored.m_login), Text(principal.login));
  EXPECT_EQ(stored.m_accessMode, principal.rights);
}

// A bus rule audits and allows iTunes, and has no attributes.
void ExpectProduct(const cDcAccessRule& stored, const BusRule& rule) {
  EXPECT_EQ(stored.m_kind, 0u);
  EXPECT_EQ(stored.m_type, rule.busType);
  EXPECT_EQ(stored.m_action, rule.action);
  // A bus rule has no audit or iTunes fields of its own, so both must be stored as 1.
  EXPECT_EQ(stored.m_audit, 1u);
  EXPECT_EQ(stored.m_allowITunes, 1u);
  EXPECT_TRUE(stored.m_attributes.empty());
}

void ExpectProduct(const cDcAccessRule& stored, const DeviceRule& rule) {
  EXPECT_EQ(stored.m_kind, 1u);
  EXPECT_EQ(stored.m_type, rule.deviceType);
  EXPECT_EQ(stored.m_action, rule.action);
  EXPECT_EQ(stored.m_audit, rule.audit ? 1u : 0u);
  EXPECT_EQ(stored.m_allowITunes, rule.iTunes ? 1u : 0u);
  ASSERT_EQ(stored.m_attributes.count(), rule.attributes.size());
  for (uint32_t a = 0; a < stored.m_attributes.count(); ++a) {
    SCOPED_TRACE(testing::Message() << "attribute " << a);
    const cDcRuleAttribute& attribute = stored.m_attributes[a];
    const Attribute& expected = rule.attributes[a];
    EXPECT_EQ(attribute.m_priority, expected.priority);
    ASSERT_EQ(attribute.m_principals.count(), expected.principals.size());
    for (uint32_t p = 0; p < attribute.m_principals.count(); ++p)
      ExpectProduct(attribute.m_principals[p], expected.principals[p]);
    ASSERT_EQ(attribute.m_operations.count(), expected.operations.size());
    for (uint32_t o = 0; o < attribute.m_operations.count(); ++o) {
      const cDcOperations& operations = attribute.m_operations[o];
      EXPECT_EQ(operations.m_enabled, expected.operations[o].enabled ? 1u : 0u);
      EXPECT_EQ(operations.m_scheduleId, expected.operations[o].scheduleId);
      EXPECT_EQ(operations.m_mask, expected.operations[o].mask);
      EXPECT_EQ(operations.m_adbAccess, expected.operations[o].adb ? 1u : 0u);
    }
  }
}

void ExpectProduct(const cDcWifiNetwork& stored, const Network& network) {
  EXPECT_EQ(dft::Plain(stored.m_ssid), Text(network.ssid));
  EXPECT_EQ(stored.m_encryption, network.encryption);
  EXPECT_EQ(stored.m_authentication, network.authentication);
  EXPECT_EQ(dft::Plain(stored.m_comment), Text(network.comment));
}

// The row of one list over the product list `member`, which holds `count` records in all.
template <typename CompatOf, typename Record, typename Element>
void AddList(DistinctFieldTable<dc::Settings>& table, const char* name, CompatOf compatOf,
             cDeviceControlSettings& product, cVector<Record>& member, uint32_t count,
             const ListElements<Element>& elements) {
  // After the name, the member accessor and the product field, the callbacks fill the
  // compatibility list, check the applied product list, store product records, and check what is
  // read back.
  table.AddWith(
      name, compatOf, [&] { return FieldOf(product, member); },
      [&](auto& list) {
        for (const Element& element : elements.applied) list.push_back(ToCompatibility(element));
      },
      [&, count](const cVector<Record>& list) {
        ASSERT_EQ(list.count(), count);
        for (uint32_t i = 0; i < elements.applied.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "element " << i);
          ExpectProduct(list[elements.first + i], elements.applied[i]);
        }
      },
      [&, count](cVector<Record>& list) {
        // Only the first list to store resizes the shared vector. Later lists find the count
        // already right, which keeps the records that earlier lists filled.
        if (list.count() != count) {
          ASSERT_EQ(list.resize(count), 0);
        }
        // places puts this list's records among those of the other lists in the shared vector.
        for (uint32_t i = 0; i < elements.stored.size(); ++i) FillProduct(list[elements.places[i]], elements.stored[i]);
      },
      [&](const auto& list) {
        // The read list must hold exactly the stored elements, in the order given, whatever places
        // they had.
        ASSERT_EQ(list.size(), elements.stored.size());
        for (size_t i = 0; i < list.size(); ++i) {
          SCOPED_TRACE(testing::Message() << "element " << i);
          ExpectCompatibility(list[i], elements.stored[i]);
        }
      });
}

// The fixture supplies the cDeviceControlSettings record for the profile. Read and Apply call the
// converter's static methods with this converter and the store.
class DeviceControlRuleLists : public ComponentSettingsTest<cDeviceControlSettings> {
 protected:
  DeviceControlRuleLists() : ComponentSettingsTest(profile_name) {}

  dc::Settings Read() {
    const dremo_settings_compatibility::ProfileInfo profile(qor::string8_t(profile_name), qor::string8_t("devctl"),
                                                            true, false);
    return Converter::GetSettings(converter_, store_, profile);
  }
  void Apply(const dc::Settings& settings) {
    Converter::ApplySettings(converter_, settings, store_, qor::string8_t(profile_name));
  }

  Converter converter_{host_.services()};
};

// Most verdicts are those whose product action is another number. Over the four operations
// records of each side of the general device list, no two switches agree in every record and
// none keeps one value throughout, so a switch swapped or dropped shows there.
TEST_F(DeviceControlRuleLists, EachElementTravelsFieldByFieldInItsOwnListWithTheFlagsOfItsList) {
  // Applied, the eight rules fill m_rules in this order: bus 0-1, devices 2-3, HID 4-5, MTD 6-7.
  // Stored, places 0 to 7 hold device, bus, HID, MTD, device, MTD, bus, HID, so reading must tell
  // the lists apart inside one mixed vector.
  const ListElements<BusRule> bus{
      {{4, 5, 2}, {1, 3, 3}},
      0,
      {{5, 1, 1}, {3, 4, 5}},
      {1, 6},
  };
  // The first rule's second principal has no SID. The device types used here (3, 15, 12, 4) do not
  // overlap those of the HID and MTD lists.
  const ListElements<DeviceRule> devices{
      {{3, 4, 5, true, false,
        {{{{u"S-1-5-21-7-8-9-1001", 2, u"operators", 1}, {nullptr, 1, u"guest", 0}},
          {{true, 21, connect_flag | write_flag, false}, {true, 22, read_flag | disconnect_flag, true}},
          11},
         {{{u"S-1-5-18", 0, u"system", 1}}, {{false, 23, connect_flag | read_flag | delete_flag, true}}, 12}}},
       {15, 2, 4, false, true,
        {{{{u"S-1-5-32-545", 1, u"users", 0}}, {{false, 24, write_flag | disconnect_flag | delete_flag, true}}, 13}}}},
      2,
      {{12, 5, 2, false, true,
        {{{{u"S-1-5-21-1-2-3-500", 2, u"admins", 0}, {nullptr, 1, u"visitor", 1}},
          {{false, 41, connect_flag | read_flag | disconnect_flag, true}, {true, 42, read_flag | write_flag, false}},
          51}}},
       {4, 3, 3, true, false,
        {{{{u"S-1-5-19", 1, u"service", 1}}, {{true, 43, connect_flag | delete_flag, true}}, 52},
         {{}, {{false, 44, write_flag | disconnect_flag | delete_flag, true}}, 53}}}},
      {0, 4},
  };
  // The second applied HID rule has an attribute with neither principals nor operations, so empty
  // inner lists are covered.
  const ListElements<DeviceRule> hids{
      {{22, 1, 1, true, false, {{{{u"S-1-5-21-4-5-6-1002", 2, u"keyboards", 1}}, {{true, 25, read_flag, false}}, 14}}},
       {21, 3, 3, false, true, {{{}, {{false, 26, connect_flag | delete_flag, true}}, 15}, {{}, {}, 16}}}},
      4,
      {{21, 2, 4, false, true, {{{{nullptr, 1, u"typist", 1}}, {{true, 45, write_flag, false}}, 54}}},
       {22, 4, 5, true, false, {{{}, {{false, 46, disconnect_flag | delete_flag, true}}, 55}}}},
      {2, 7},
  };
  const ListElements<DeviceRule> mtds{
      {{7, 5, 2, true, true, {{{{u"S-1-5-21-4-5-6-1003", 1, u"phones", 1}}, {{true, 27, disconnect_flag, true}}, 17}}},
       {7, 2, 4, false, false, {{{}, {{false, 28, connect_flag | read_flag | write_flag, false}}, 18}}}},
      6,
      {{7, 3, 3, false, false, {{{{nullptr, 2, u"tablets", 0}}, {{true, 47, delete_flag, true}}, 56}}},
       {7, 1, 1, true, true, {{{}, {{false, 48, connect_flag | write_flag | disconnect_flag, false}}, 57}}}},
      {3, 5},
  };
  const ListElements<Network> networks{
      {{u"office", 3, 11, u"first floor"}, {u"lab", 5, 2, u"annex"}},
      0,
      {{u"depot", 4, 9, u"yard"}, {u"hall", 1, 12, u"lobby"}},
      {0, 1},
  };
  // The size of the shared m_rules: two elements from each of the four rule lists.
  const uint32_t rules = 8;

  cDeviceControlSettings& product = Product();
  DistinctFieldTable<dc::Settings> table;
  AddList(table, "busAccessRules", [](auto& s) -> auto& { return s.busAccessRules; }, product, product.m_rules, rules,
          bus);
  AddList(table, "deviceAccessRules", [](auto& s) -> auto& { return s.deviceAccessRules; }, product, product.m_rules,
          rules, devices);
  // The three later rule lists take the bus list's flags because all four live in m_rules. The
  // wireless list has a field of its own.
  table.SharingFlagsOf("busAccessRules");
  AddList(table, "hidSettings.hidAccessRules", [](auto& s) -> auto& { return s.hidSettings.hidAccessRules; }, product,
          product.m_rules, rules, hids);
  table.SharingFlagsOf("busAccessRules");
  AddList(table, "mtdSettings.mtdAccessRules", [](auto& s) -> auto& { return s.mtdSettings.mtdAccessRules; }, product,
          product.m_rules, rules, mtds);
  table.SharingFlagsOf("busAccessRules");
  AddList(table, "wirelessSettings.trustedNetworks",
          [](auto& s) -> auto& { return s.wirelessSettings.trustedNetworks; }, product, product.m_wifi.m_networks, 2,
          networks);

  dc::Settings in;
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
  EXPECT_TRUE(host_.tracer->texts(300).empty()) << "nothing passed over";

  // The masks are cleared so that the read flags can only come from the table.
  product.m_mandatoryMask = {};
  product.m_lockedMask = {};
  // Both product lists are emptied, so the first rule list's FillProduct resizes m_rules to eight
  // new records.
  ASSERT_EQ(product.m_rules.clear(), 0);
  ASSERT_EQ(product.m_wifi.m_networks.clear(), 0);
  table.FillProduct();
  table.ExpectRead(Read());
  EXPECT_TRUE(host_.tracer->texts(300).empty()) << "nothing passed over";
}

}  // namespace
