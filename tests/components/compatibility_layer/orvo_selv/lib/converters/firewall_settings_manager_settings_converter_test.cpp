/*
 * Checks that the firewall settings converter carries the product's firewall policy structure to
 * the compatibility format's fsm::Settings and back, field by field and through its lookup tables.
 * The FirewallConverter fixture holds a catalogue host, a converter built over the host's services
 * and a ProfileStore. AddProfile creates the product structure in the store record for
 * profile_name, and Get and Apply then run the converter's GetSettings and ApplySettings against
 * that same record, so a profile must be added before either runs. Refusals are checked by the
 * exact check location and message they raise. FirewallConverterFields builds a DistinctFieldTable
 * that gives each field its own value, so a value routed to the wrong member shows.
 */
#include "converters/firewall_settings_manager_settings_converter.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "check_failure.h"
#include "components/compatibility_layer/tollen/results.h"
#include "distinct_field_table.h"
#include "product_test_structures.h"
#include "profile_store.h"
#include "qor/meta/anyptr_helpers.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::orvo::FirewallSettingsManagerSettingsConverter;
using dremo_settings_compatibility::orvo::IpAddress;
using dremo_settings_compatibility::orvo::IpAddressWithMask;
namespace fsm = dremo_settings_compatibility::orvo::FirewallSettingsManager;

// Key of the store record that Record() reaches, and the profile name Apply passes, so both routes
// land on one record.
constexpr char profile_name[] = "FirewallSettingsManager";
// Path that the converter's check failures report; ExpectCheckFailure compares it together with
// the location and message.
constexpr char source_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/firewall_settings_manager_settings_converter";
// Serialization id of the host-name address element; Element looks its descriptor up by it, and
// read elements are compared against it.
constexpr uint32_t hostname_address_id = 0xa7efc9c2;
// Serialization id of the masked address element, used with IpAddressWithMask in the same way.
constexpr uint32_t masked_address_id = 0xad17ab0c;

// Each char16_t unit is converted to one char, so the result only matches for the ASCII text these
// tests use.
std::string Narrow(const qor::string16_t& text) { return std::string(text.begin(), text.end()); }
std::string Narrow(const cStringObj& text) { return Narrow(text.ToString16()); }

// ASSERT_EQ in a void helper returns from the helper only; the calling test goes on after a failed
// assignment.
void SetText(cStringObj& target, const char16_t* text) { ASSERT_EQ(target.assign(text, tollen::code_pages::utf16), 0); }

// Octets are pushed in argument order, so V4(10, 0, 0, 1) holds {10, 0, 0, 1}.
IpAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  IpAddress ip;
  for (const uint8_t octet : {a, b, c, d}) ip.octets.push_back(octet);
  return ip;
}

// A derived component, whose strict assignment refuses the converter's structure.
class cDerivedFirewallSettings : public cFirewallSettingsManagerPolicySettings {
 public:
  // An id of its own, so IsBasedOn accepts this id as well as every id the base accepts.
  static constexpr uint32_t ser_id = 0x7E570F00u;
  uint32_t GetSerId() const override { return ser_id; }
  bool IsBasedOn(uint32_t id) const override {
    return id == ser_id || cFirewallSettingsManagerPolicySettings::IsBasedOn(id);
  }
  // A strict assignment from any source not based on ser_id returns type_mismatch before anything
  // is copied; other calls go to the base non-strictly.
  qor::result_t AssignChecked(const cSerStruct* source, bool strict, bool checkOnly) override {
    if (!source->IsBasedOn(ser_id) && strict) return tq::results::type_mismatch;
    return cFirewallSettingsManagerPolicySettings::AssignChecked(source, false, checkOnly);
  }
};

// Fixture that ties the converter to one store and one profile; each test starts with an empty
// store.
class FirewallConverter : public ProductStructuresTest {
 protected:
  // The static_cast relies on create having built the type whose ser_id it was given; a nonzero
  // create result is recorded but the cast still runs.
  cFirewallSettingsManagerPolicySettings& AddProfile() {
    cTmProfileSettings& record = Record();
    EXPECT_EQ(record.m_settingsObject.create(cFirewallSettingsManagerPolicySettings::ser_id), 0);
    return *static_cast<cFirewallSettingsManagerPolicySettings*>(record.m_settingsObject.get());
  }
  // Reaching the record alone leaves it without a settings object, the state the first test
  // refuses.
  cTmProfileSettings& Record() { return store_.profiles[profile_name].m_settings; }

  // Reads through the converter's static entry, which looks the record up by profile_.
  fsm::Settings Get() { return FirewallSettingsManagerSettingsConverter::GetSettings(converter_, store_, profile_); }
  void Apply(const fsm::Settings& s) {
    // Only the profile's name is passed here, while reading takes the whole ProfileInfo.
    FirewallSettingsManagerSettingsConverter::ApplySettings(converter_, s, store_, profile_.name);
  }

  // Builds an element with the descriptor found for serId and the host's allocator, then copies
  // record into it. The cast is unchecked, so serId must name a struct of type Record unless a
  // mismatch is the point.
  template <typename Record>
  qor::any_struct_t Element(uint32_t serId, const Record& record) {
    qor::any_struct_t element(qor::anyptr_helpers::FindStructDescriptor(host_.services(), serId), host_.allocator.get());
    *static_cast<Record*>(element.object()) = record;
    return element;
  }

  // Settings with one inbound application rule of one adapter holding the given addresses.
  fsm::Settings WithAddresses(std::vector<qor::any_struct_t> addresses) {
    // The addresses go into the first adapter of the first inbound application rule, where the
    // address tests read them back.
    fsm::Settings settings;
    fsm::Rule rule;
    fsm::NetworkAdapterBinding adapter;
    for (auto& address : addresses) adapter.ipAddresses.push_back(std::move(address));
    rule.networkAdapters.push_back(std::move(adapter));
    settings.inboundConnections.applicationRules.QXPOLV_Val.push_back(std::move(rule));
    return settings;
  }

  // Members are built in declaration order, so host_ must precede converter_, which takes
  // host_.services().
  CatalogueHost host_{locator_, provider_};
  FirewallSettingsManagerSettingsConverter converter_{host_.services()};
  // Store whose records Get and Apply read and write; it also lists the profiles written, in
  // order.
  ProfileStore store_;
  // Profile description handed to Get; its name matches profile_name so reading and applying reach
  // the same record.
  const ProfileInfo profile_{qor::string8_t(profile_name), qor::string8_t("firewall_settings_manager"), true, false};
};

// Fixes the source path so each call names only the check location and the expected message.
template <typename F>
void ExpectCheckFailure(F&& call, int32_t line, const std::string& message) {
  ::ExpectCheckFailure(call, source_file, line, message);
}

// Both routes are refused at the same checks, once with no settings object and once with an object
// of an unrelated type.
TEST_F(FirewallConverter, SettingsMissingOrOfAnotherTypeAreRefused) {
  // Creates the record with no settings object in it.
  Record();
  ExpectCheckFailure([&] { Get(); }, 384, "");
  ExpectCheckFailure([&] { Apply(fsm::Settings()); }, 410, "");
  // Replaces the missing object with one of another structure type.
  ASSERT_EQ(Record().m_settingsObject.create(cAmsiSettings::ser_id), 0);
  ExpectCheckFailure([&] { Get(); }, 384, "");
  ExpectCheckFailure([&] { Apply(fsm::Settings()); }, 410, "");
}

// Each row pairs a product value with its compatibility value. For protocol 1 the product ICMP
// type 8 reads as 5 and interface 100 as 9, and applying the read settings gives 8 and 100 again;
// for protocol 58 the ICMPv6 table is used, so 149 reads as 25. MAC type and ICMP code pass
// through unchanged.
TEST_F(FirewallConverter, EnumValuesConvertByTheirTablesBothWays) {
  struct Case {
    uint32_t protocol;
    uint8_t productIcmp;
    uint32_t compatibilityIcmp;
    uint32_t productInterface;
    uint32_t compatibilityInterface;
    uint32_t macType;
  };
  const Case cases[] = {{1, 0, 0, 0, 0, 0},      {1, 8, 5, 8, 8, 1},       {1, 41, 27, 100, 9, 2},
                        {58, 1, 0, 101, 10, 0},  {58, 149, 25, 3, 3, 1},  {58, 153, 28, 7, 7, 2}};
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productIcmp);
    // Mode and outbound default action are set on each pass and checked after the apply, so a lost
    // top-level field shows in every row.
    product.m_mode = 2;
    product.m_outbound.m_defaultAction = 1;
    // Cleared so that openPortRules[0] is always this row's rule.
    product.m_inbound.m_openPortRules.clear();
    cFirewallSettingsManagerRule* rule = product.m_inbound.m_openPortRules.append();
    // Flags 0x7 let protocol, ICMP type and ICMP code all through, as the flag test below shows.
    rule->m_flags = 0x7;
    rule->m_action = 1;
    rule->m_protocol = c.protocol;
    rule->m_icmpType = c.productIcmp;
    // A code with no table of its own; it must come back as 0xEE in both directions.
    rule->m_icmpCode = 0xEE;
    cFwNetworkAdapter* adapter = rule->m_networkAdapters.append();
    adapter->m_interfaceType = c.productInterface;
    adapter->m_macAddresses.append()->m_type = c.macType;

    // The read value is applied straight back, so a row passes only if both tables hold the pair.
    const fsm::Settings read = Get();
    EXPECT_EQ(static_cast<uint32_t>(read.mode.QXPOLV_Val), 2u);
    EXPECT_EQ(static_cast<uint32_t>(read.outboundConnections.defaultAction.QXPOLV_Val), 1u);
    const fsm::Rule& converted = read.inboundConnections.openPortRules.QXPOLV_Val[0];
    EXPECT_EQ(converted.action, 1u);
    EXPECT_EQ(converted.protocol, c.protocol);
    EXPECT_EQ(converted.icmpType, c.compatibilityIcmp);
    EXPECT_EQ(converted.icmpCode, 0xEE);
    EXPECT_EQ(converted.networkAdapters[0].interfaceType, c.compatibilityInterface);
    EXPECT_EQ(converted.networkAdapters[0].macAddresses[0].type, c.macType);

    Apply(read);
    const cFirewallSettingsManagerRule& written = product.m_inbound.m_openPortRules[0];
    EXPECT_EQ(written.m_protocol, c.protocol);
    EXPECT_EQ(written.m_icmpType, c.productIcmp);
    EXPECT_EQ(written.m_icmpCode, 0xEE);
    EXPECT_EQ(written.m_networkAdapters[0].m_interfaceType, c.productInterface);
    EXPECT_EQ(written.m_networkAdapters[0].m_macAddresses[0].m_type, c.macType);
    EXPECT_EQ(product.m_mode, 2u);
    EXPECT_EQ(product.m_outbound.m_defaultAction, 1u);
  }
}

// Each row has no table entry in one direction only. Compatibility interface 9 is accepted
// (product 100 reads as it) while product 9 is refused, and compatibility ICMP type 28 is refused
// under protocol 1 though the ICMPv6 table holds it. The message names the value and the
// conversion's source and target types.
TEST_F(FirewallConverter, ValuesWithoutARowAreRefusedInTheirDirection) {
  struct Case {
    const char* what;
    uint32_t protocol;
    uint32_t icmp;
    uint32_t flags;
    uint32_t interfaceType;
    bool read;
    std::string message;
  };
  // read rows build a product rule and call Get; the others build a compatibility rule and call
  // Apply.
  const Case cases[] = {
      {"ICMP type 7", 1, 7, 0x5, 0, true,
       "Unsupported value \"7\" for conversion[unsigned char -> enum "
       "dremo_settings_compatibility::orvo::FirewallSettingsManager::ICMPType]"},
      {"ICMPv6 type 150", 58, 150, 0x5, 0, true,
       "Unsupported value \"150\" for conversion[unsigned char -> enum "
       "dremo_settings_compatibility::orvo::FirewallSettingsManager::ICMPv6Type]"},
      {"protocol 5", 5, 0, 0x1, 0, true,
       "Unsupported value \"5\" for conversion[enum cFirewallSettingsManagerRule::Protocol -> enum "
       "dremo_settings_compatibility::orvo::FirewallSettingsManager::Protocol]"},
      {"interface type 9", 6, 0, 0, 9, true,
       "Unsupported value \"9\" for conversion[unsigned int -> enum "
       "dremo_settings_compatibility::orvo::FirewallSettingsManager::InterfaceType]"},
      {"ICMP type 28 applied", 1, 28, 0x5, 0, false,
       "Unsupported value \"28\" for conversion[enum dremo_settings_compatibility::orvo::FirewallSettingsManager::"
       "ICMPType -> unsigned char]"},
      {"interface type 11 applied", 6, 0, 0, 11, false,
       "Unsupported value \"11\" for conversion[enum dremo_settings_compatibility::orvo::FirewallSettingsManager::"
       "InterfaceType -> unsigned int]"},
  };
  // One profile serves every row; each row first replaces the rule it uses.
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row must throw CheckFailedException; reaching ADD_FAILURE means the value was
    // converted.
    try {
      if (c.read) {
        // Only this row's rule may be in the list, or an earlier row's value could raise the
        // failure.
        product.m_outbound.m_applicationRules.clear();
        cFirewallSettingsManagerRule* rule = product.m_outbound.m_applicationRules.append();
        rule->m_flags = c.flags;
        rule->m_protocol = c.protocol;
        // The product keeps the ICMP type as a byte, so the row value is narrowed to fit.
        rule->m_icmpType = static_cast<uint8_t>(c.icmp);
        rule->m_networkAdapters.append()->m_interfaceType = c.interfaceType;
        Get();
      } else {
        fsm::Settings settings;
        fsm::Rule rule;
        rule.flags = c.flags;
        rule.protocol = c.protocol;
        rule.icmpType = static_cast<uint8_t>(c.icmp);
        // emplace_back returns the new element, so its interface type can be set in place.
        rule.networkAdapters.emplace_back().interfaceType = c.interfaceType;
        settings.outboundConnections.applicationRules.QXPOLV_Val.push_back(rule);
        Apply(settings);
      }
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(Narrow(e.message()), c.message);
    }
  }
}

TEST_F(FirewallConverter, TheProtocolAndItsIcmpFieldsFollowTheFlags) {
  // The flags gate the fields: without 0x1 the protocol reads as 6 and the type and code as 0
  // whatever is stored; with 0x1, 0x4 lets the type through and 0x2 the code. So {0x5, 1} reads
  // type 5 and code 0, and {0x3, 17} reads protocol 17 and code 3.
  struct Case {
    uint32_t flags;
    uint32_t protocol;
    uint32_t readProtocol;
    uint8_t readType;
    uint8_t readCode;
  };
  // ICMP type 8 reads as 5, code 3 as itself.
  const Case cases[] = {{0x0, 17, 6, 0, 0}, {0x6, 1, 6, 0, 0}, {0x1, 1, 1, 0, 0},
                        {0x5, 1, 1, 5, 0},  {0x3, 1, 1, 0, 3}, {0x3, 17, 17, 0, 3}};
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << "/" << c.protocol);
    product.m_inbound.m_applicationRules.clear();
    cFirewallSettingsManagerRule* rule = product.m_inbound.m_applicationRules.append();
    rule->m_flags = c.flags;
    rule->m_protocol = c.protocol;
    // Type and code are the same on every row, so only the flags and protocol decide what is read.
    rule->m_icmpType = 8;
    rule->m_icmpCode = 3;
    const fsm::Settings read = Get();
    const fsm::Rule& converted = read.inboundConnections.applicationRules.QXPOLV_Val[0];
    EXPECT_EQ(converted.flags, c.flags);
    EXPECT_EQ(converted.protocol, c.readProtocol);
    EXPECT_EQ(converted.icmpType, c.readType);
    EXPECT_EQ(converted.icmpCode, c.readCode);
    // Without the protocol flag the product keeps the defaults of a new rule.
    Apply(read);
    // The flags are written back unchanged, and the protocol as it was read, 6 where the protocol
    // flag was missing.
    const cFirewallSettingsManagerRule& written = product.m_inbound.m_applicationRules[0];
    EXPECT_EQ(written.m_flags, c.flags);
    EXPECT_EQ(written.m_protocol, c.readProtocol);
  }

  // An ICMP type gated on for a protocol other than ICMP or ICMPv6.
  product.m_inbound.m_applicationRules[0].m_flags = 0x5;
  // Protocol 6 with 0x5 asks for an ICMP type on a protocol that has none; reading and applying
  // both fail with the protocol in the message.
  product.m_inbound.m_applicationRules[0].m_protocol = 6;
  ExpectCheckFailure([&] { Get(); }, 313, "Unexpected firewall rule protocol: 6");
  fsm::Settings settings;
  fsm::Rule rule;
  rule.flags = 0x5;
  rule.protocol = 6;
  settings.inboundConnections.openPortRules.QXPOLV_Val.push_back(rule);
  // The apply goes through the open port rules, so the check holds on that list as well.
  ExpectCheckFailure([&] { Apply(settings); }, 357, "Unexpected firewall rule protocol: 6");
}

// Only the low 48 bits of each word become the six bytes, highest first. 0xFFFF001122334455 reads
// as 00 11 22 33 44 55 and is written back as 0x001122334455, so the top 16 bits are not kept.
TEST_F(FirewallConverter, MacAddressesAreSixBytesOfTheLowBits) {
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  cFwMacAddress* mac =
      product.m_inbound.m_applicationRules.append()->m_networkAdapters.append()->m_macAddresses.append();
  mac->m_address0 = 0xFFFF'0011'2233'4455ull;
  mac->m_address1 = 0x1234'A1B2'C3D4'E5F6ull;
  const fsm::Settings read = Get();
  const fsm::MacAddress& converted =
      read.inboundConnections.applicationRules.QXPOLV_Val[0].networkAdapters[0].macAddresses[0];
  const auto bytes = [](const fsm::MacAddressData& d) {
    return std::vector<int>{d.byte0, d.byte1, d.byte2, d.byte3, d.byte4, d.byte5};
  };
  EXPECT_EQ(bytes(converted.addressData0), (std::vector<int>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(bytes(converted.addressData1), (std::vector<int>{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));
  Apply(read);
  const cFwMacAddress& written = product.m_inbound.m_applicationRules[0].m_networkAdapters[0].m_macAddresses[0];
  EXPECT_EQ(written.m_address0, 0x0011'2233'4455ull);
  EXPECT_EQ(written.m_address1, 0xA1B2'C3D4'E5F6ull);
}

// Each element form as applied, as the product then holds it, and as it reads back. A host
// address whose list is empty keeps what its text gave, and a single address that only the
// masked member holds reads back as a host address holding it, so neither is lost.
TEST_F(FirewallConverter, AddressElementsTakeTheKindOfTheirForm) {
  // kind and listed are the product address's GetKind and address list count after the apply;
  // readId, readName, readIps and readMask are what Get gives back.
  struct Case {
    const char* what;
    qor::any_struct_t element;
    uint32_t kind;
    uint32_t listed;
    uint32_t readId;
    std::string readName;
    std::vector<IpAddress> readIps;  // the host's IPs, or the masked address
    uint8_t readMask;
  };
  fsm::HostnameAddress masked_text{u"10.0.0.0/8", {}};
  fsm::HostnameAddress range_text{u"10.0.0.1-10.0.0.9", {}};
  fsm::HostnameAddress range_text_with_ips{u"10.0.0.1-10.0.0.9", {V4(10, 0, 0, 3), V4(10, 0, 0, 4)}};
  fsm::HostnameAddress named{u"example.com", {V4(10, 1, 1, 1)}};
  fsm::HostnameAddress two_ips{u"", {V4(192, 168, 0, 1), V4(192, 168, 0, 9)}};
  fsm::HostnameAddress one_ip{u"", {V4(192, 168, 0, 1)}};
  // The base part is assigned by slicing, then the prefix length is set alone.
  IpAddressWithMask masked;
  static_cast<IpAddress&>(masked) = V4(172, 16, 0, 0);
  masked.mask = 12;
  // Copy of masked with address and prefix both set to zero.
  IpAddressWithMask any = masked;
  static_cast<IpAddress&>(any) = V4(0, 0, 0, 0);
  any.mask = 0;

  // Each Case owns a move-only element, so the loop is not const and moves the element out.
  std::vector<Case> cases;
  cases.push_back({"10.0.0.0/8 as text", Element(hostname_address_id, masked_text), 1, 0, masked_address_id,
                   "", {V4(10, 0, 0, 0)}, 8});
  cases.push_back({"a range as text", Element(hostname_address_id, range_text), 3, 2, hostname_address_id, "",
                   {V4(10, 0, 0, 1), V4(10, 0, 0, 9)}, 0});
  // When IPs are given, they fill the list instead of the range's endpoints.
  cases.push_back({"a range as text with its IPs", Element(hostname_address_id, range_text_with_ips), 3, 2,
                   hostname_address_id, "", {V4(10, 0, 0, 3), V4(10, 0, 0, 4)}, 0});
  cases.push_back({"a name", Element(hostname_address_id, named), 0, 1, hostname_address_id, "example.com",
                   {V4(10, 1, 1, 1)}, 0});
  cases.push_back({"two IPs", Element(hostname_address_id, two_ips), 3, 2, hostname_address_id, "",
                   {V4(192, 168, 0, 1), V4(192, 168, 0, 9)}, 0});
  cases.push_back(
      {"one IP", Element(hostname_address_id, one_ip), 2, 1, hostname_address_id, "", {V4(192, 168, 0, 1)}, 0});
  cases.push_back({"172.16.0.0/12", Element(masked_address_id, masked), 1, 0, masked_address_id, "", {V4(172, 16, 0, 0)}, 12});
  // A zero prefix is stored with an empty list, under another kind than the masked form.
  cases.push_back({"mask 0", Element(masked_address_id, any), 2, 0, hostname_address_id, "", {V4(0, 0, 0, 0)}, 0});

  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qor::any_struct_t> elements;
    elements.push_back(std::move(c.element));
    Apply(WithAddresses(std::move(elements)));
    // Each apply writes one rule with one adapter, so index 0 is always this case's address.
    const cFwAddress& written = product.m_inbound.m_applicationRules[0].m_networkAdapters[0].m_addresses[0];
    EXPECT_EQ(written.GetKind(), c.kind);
    EXPECT_EQ(written.m_addressList.count(), c.listed);

    const fsm::Settings read = Get();
    const qor::any_struct_t& element =
        read.inboundConnections.applicationRules.QXPOLV_Val[0].networkAdapters[0].ipAddresses[0];
    ASSERT_EQ(element.descriptor()->serId, c.readId);
    // Elements read back are allocated with the host's allocator.
    EXPECT_EQ(element.allocator(), host_.allocator.get());
    // The masked form carries one address and a prefix; the host form carries a name and a list of
    // IPs.
    if (c.readId == masked_address_id) {
      const auto& address = *static_cast<const IpAddressWithMask*>(element.object());
      ASSERT_EQ(c.readIps.size(), 1u);
      EXPECT_EQ(address.octets, c.readIps[0].octets);
      EXPECT_EQ(address.mask, c.readMask);
    } else {
      const auto& host = *static_cast<const fsm::HostnameAddress*>(element.object());
      EXPECT_EQ(Narrow(host.hostName), c.readName);
      ASSERT_EQ(host.hostNameIPs.size(), c.readIps.size());
      for (size_t i = 0; i < c.readIps.size(); ++i) EXPECT_EQ(host.hostNameIPs[i].octets, c.readIps[i].octets);
    }
  }
}

// An element whose descriptor is neither address form is refused, as is a default-constructed
// element.
TEST_F(FirewallConverter, AnAddressElementOfAnotherTypeIsRefused) {
  AddProfile();
  std::vector<qor::any_struct_t> elements;
  // An IpAddress stored under an id that is not one of the two address ids.
  elements.push_back(Element(0x32189f19, V4(10, 0, 0, 1)));
  ExpectCheckFailure([&] { Apply(WithAddresses(std::move(elements))); }, 220, "");
  // A vector of one default-constructed element.
  std::vector<qor::any_struct_t> empty(1);
  ExpectCheckFailure([&] { Apply(WithAddresses(std::move(empty))); }, 220, "");
}

// The fields are given as {value, mandatory, locked}. Inbound lists given {false, true} and
// {false, false} read back {true, false}, the flags of the inbound default action; outbound lists
// given {true, true} and {true, false} read back {false, true}, those of the outbound one. The
// list values still come through.
TEST_F(FirewallConverter, EveryFieldOfADirectionCarriesTheFlagsOfItsDefaultAction) {
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  fsm::Settings settings;
  settings.enabled = {true, true, false};
  settings.mode = {1u, false, true};
  settings.inboundConnections.defaultAction = {1u, true, false};
  settings.inboundConnections.applicationRules = {{fsm::Rule()}, false, true};
  settings.inboundConnections.openPortRules = {{}, false, false};
  settings.outboundConnections.defaultAction = {0u, false, true};
  settings.outboundConnections.applicationRules = {{}, true, true};
  settings.outboundConnections.openPortRules = {{fsm::Rule()}, true, false};
  Apply(settings);

  const fsm::Settings read = Get();
  const auto expect = [](const auto& value, bool mandatory, bool locked) {
    EXPECT_EQ(value.QXPOLV_Mnd, mandatory);
    EXPECT_EQ(value.QXPOLV_ValLck, locked);
  };
  expect(read.enabled, true, false);
  // The enable switch keeps its own flags and value.
  EXPECT_TRUE(read.enabled.QXPOLV_Val);
  expect(read.mode, false, true);
  for (const auto* field : {&read.inboundConnections.applicationRules, &read.inboundConnections.openPortRules})
    expect(*field, true, false);
  expect(read.inboundConnections.defaultAction, true, false);
  for (const auto* field : {&read.outboundConnections.applicationRules, &read.outboundConnections.openPortRules})
    expect(*field, false, true);
  expect(read.outboundConnections.defaultAction, false, true);
  EXPECT_EQ(read.inboundConnections.applicationRules.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(read.outboundConnections.openPortRules.QXPOLV_Val.size(), 1u);

  // The whole records are marked: their lists as much as their default action.
  EXPECT_TRUE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_inbound.m_openPortRules));
  EXPECT_TRUE(product.TestPolicyBit(product.m_lockedMask, &product.m_outbound.m_applicationRules));
}

// Every bit of both masks is set and m_word44 set to 9 before an apply that flags only the mode.
TEST_F(FirewallConverter, AnApplyReplacesTheWholeComponentAndClearsEveryOtherFlag) {
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  for (tq::PolicyBits* mask : {&product.m_mandatoryMask, &product.m_lockedMask})
    for (uint32_t& word : mask->words) word = 0xFFFFFFFF;
  product.m_word44 = 9;
  fsm::Settings settings;
  settings.mode = {0u, true, true};
  Apply(settings);

  // The earlier 9 is not kept after the apply.
  EXPECT_EQ(product.m_word44, 1u);
  EXPECT_FALSE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_word44));
  EXPECT_FALSE(product.TestPolicyBit(product.m_lockedMask, &product.m_ownedObject));
  EXPECT_TRUE(product.TestPolicyBit(product.m_mandatoryMask, &product.m_mode));
  EXPECT_TRUE(product.TestPolicyBit(product.m_lockedMask, &product.m_mode));
  for (const cFirewallSettingsManagerConnections* direction : {&product.m_inbound, &product.m_outbound}) {
    // The direction records had default flags in the settings, so their bits are cleared.
    EXPECT_FALSE(product.TestPolicyBit(product.m_mandatoryMask, &direction->m_defaultAction));
    EXPECT_FALSE(product.TestPolicyBit(product.m_lockedMask, &direction->m_applicationRules));
  }
  // Only the bits of the mode remain: one in each mask.
  const auto bits = [](const tq::PolicyBits& mask) {
    int n = 0;
    // __builtin_popcount counts the set bits of one word; the sum covers the whole mask.
    for (const uint32_t word : mask.words) n += __builtin_popcount(word);
    return n;
  };
  EXPECT_EQ(bits(product.m_mandatoryMask), 1);
  EXPECT_EQ(bits(product.m_lockedMask), 1);
}

// A derived structure sits in the record, and its strict assignment refuses the converter's
// structure. The apply must fail with type_mismatch reported from the converter's source while the
// derived object keeps mode 2.
TEST_F(FirewallConverter, AComponentThatRefusesTheStrictAssignmentFailsTheApply) {
  cDerivedFirewallSettings derived;
  derived.m_mode = 2;
  // Points the record at a stack object, so the pointer must be cleared before the test ends.
  Record().m_settingsObject.m_ptr = &derived;
  fsm::Settings settings;
  settings.enabled = {true, false, false};
  try {
    Apply(settings);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_STREQ(e.file(), source_file);
    EXPECT_EQ(e.result(), tq::results::type_mismatch);
  }
  EXPECT_EQ(derived.m_mode, 2u);
  // The enable switch was written first.
  EXPECT_EQ(Record().m_enabled, 1u);
  // Reading takes the derived structure as it is.
  EXPECT_EQ(static_cast<uint32_t>(Get().mode.QXPOLV_Val), 2u);
  // The record must not keep pointing at derived once the test returns.
  Record().m_settingsObject.m_ptr = nullptr;
}

// Each run starts from a profile with mode 1 and an apply that needs many allocations. An apply
// may end in std::bad_alloc, which must leave mode 1, or in an out_of_memory check result; a clean
// run must hold mode 2 and both rules.
TEST_F(FirewallConverter, AHeapThatFailsWhileListsGrowFailsTheApplyWithoutLeaks) {
  fsm::Settings settings;
  settings.mode.QXPOLV_Val = 2u;
  fsm::Rule rule;
  // Two port ranges, two remote addresses, a MAC, an adapter name and one address element give
  // each rule several lists to grow.
  rule.localPorts = {{1, 2}, {3, 4}};
  rule.remoteAddresses = {u"10.0.0.1", u"10.0.0.2"};
  fsm::NetworkAdapterBinding adapter;
  adapter.adapterName = u"eth0";
  adapter.macAddresses.emplace_back();
  adapter.ipAddresses.push_back(Element(hostname_address_id, fsm::HostnameAddress{u"", {V4(1, 2, 3, 4)}}));
  rule.networkAdapters.push_back(std::move(adapter));
  // Three copies of the rule across two lists add further allocations.
  settings.inboundConnections.applicationRules.QXPOLV_Val = {rule, rule};
  settings.outboundConnections.openPortRules.QXPOLV_Val = {rule};

  // What a run ended in: applied, failed before anything was assigned (std::bad_alloc), or
  // failed while assigning (the framework's out of memory).
  enum class Ended { applied, before_assigning, while_assigning };
  const auto apply = [&] {
    try {
      Apply(settings);
      return Ended::applied;
    } catch (const std::bad_alloc&) {
      return Ended::before_assigning;
    } catch (const qor::CheckResultFailedException& e) {
      // A failure inside assignment must come as out_of_memory, not as another result.
      EXPECT_EQ(e.result(), qor::results::out_of_memory);
      return Ended::while_assigning;
    }
  };
  // Counts runs that did not apply; at least one must, or no allocation failure was reached.
  int failures = 0;
  const auto good = allocation_sweep::FailEachAllocation(
      host_.allocator.get(), [&] { AddProfile().m_mode = 1; }, apply,
      [&](const allocation_sweep::Point&, Ended ended) {
        // The product structure is read back from the record after each run.
        const auto& now = *static_cast<const cFirewallSettingsManagerPolicySettings*>(Record().m_settingsObject.get());
        if (ended == Ended::applied) {
          EXPECT_EQ(now.m_mode, 2u);
          EXPECT_EQ(now.m_inbound.m_applicationRules.count(), 2u);
          return;
        }
        ++failures;
        // Only a failure before assigning is held to the old mode; the mode after a failure while
        // assigning is not checked.
        if (ended == Ended::before_assigning) {
          EXPECT_EQ(now.m_mode, 1u);
        }
      });
  // The returned outcome must be a full apply.
  EXPECT_EQ(good.outcome, Ended::applied);
  EXPECT_GT(failures, 0);
}

// The format converter's path: the conversions run on a structure the caller holds.
TEST_F(FirewallConverter, ProductSettingsSurviveTheTripThroughTheCompatibilityFormat) {
  // A structure the caller holds, never put in the store.
  cFirewallSettingsManagerPolicySettings product;
  product.m_mode = 2;
  product.m_inbound.m_defaultAction = 1;
  cFirewallSettingsManagerRule* rule = product.m_inbound.m_applicationRules.append();
  rule->m_isSystem = 1;
  rule->m_enabled = 0;
  SetText(rule->m_name, u"rule");
  rule->m_action = 1;
  rule->m_flags = 0x7;
  rule->m_protocol = 58;
  rule->m_icmpType = 135;
  rule->m_icmpCode = 4;
  rule->m_localPorts.append()->m_end = 80;
  cFwPortRange* remote = rule->m_remotePorts.append();
  remote->m_begin = 1000;
  remote->m_end = 2000;
  SetText(*rule->m_localAddresses.append(), u"10.0.0.1");
  SetText(*rule->m_remoteAddresses.append(), u"example.com");
  SetText(rule->m_applicationPath, u"C:\\app.exe");
  SetText(rule->m_serviceName, u"svc");
  cFwNetworkAdapter* adapter = rule->m_networkAdapters.append();
  SetText(adapter->m_adapterName, u"eth0");
  adapter->m_interfaceType = 101;
  cFwMacAddress* mac = adapter->m_macAddresses.append();
  mac->m_address0 = 0x0011'2233'4455ull;
  mac->m_type = 2;
  // Three addresses come from text: a name, a masked address and a range.
  adapter->m_addresses.append()->FromText(cStringObj(u"host.example.com"));
  adapter->m_addresses.append()->FromText(cStringObj(u"10.0.0.0/8"));
  adapter->m_addresses.append()->FromText(cStringObj(u"10.0.0.1-10.0.0.9"));
  ASSERT_EQ(adapter->m_addresses.append()->m_addressList.push_back(cIpAddressStruct(0x0A000005)), 0);
  product.m_outbound.m_openPortRules.append()->m_enabled = 1;
  // Marks the mode mandatory so the bit's round trip can be checked.
  product.m_mandatoryMask.Set(product.GetFieldIndex(&product.m_mode), true);

  // The enable switch lives in the store record, not in this structure, so this path reads it as
  // false with no flags.
  fsm::Settings settings = FirewallSettingsManagerSettingsConverter::ToCompatibleSettings(converter_, product);
  EXPECT_FALSE(settings.enabled.QXPOLV_Val);
  EXPECT_FALSE(settings.enabled.QXPOLV_Mnd);
  EXPECT_FALSE(settings.enabled.QXPOLV_ValLck);
  EXPECT_TRUE(settings.mode.QXPOLV_Mnd);
  settings.enabled = {true, true, true};
  // Needs no converter; the settings alone give the structure.
  const cFirewallSettingsManagerPolicySettings back = FirewallSettingsManagerSettingsConverter::ToProductSettings(settings);

  EXPECT_EQ(back.m_mode, 2u);
  EXPECT_TRUE(back.TestPolicyBit(back.m_mandatoryMask, &back.m_mode));
  EXPECT_EQ(back.m_inbound.m_defaultAction, 1u);
  // The outbound default action was never set, so the structure's default comes back.
  EXPECT_EQ(back.m_outbound.m_defaultAction, 0u);
  ASSERT_EQ(back.m_inbound.m_applicationRules.count(), 1u);
  EXPECT_EQ(back.m_inbound.m_openPortRules.count(), 0u);
  ASSERT_EQ(back.m_outbound.m_openPortRules.count(), 1u);
  const cFirewallSettingsManagerRule& r = back.m_inbound.m_applicationRules[0];
  EXPECT_EQ(r.m_isSystem, 1u);
  EXPECT_EQ(r.m_enabled, 0u);
  EXPECT_EQ(Narrow(r.m_name), "rule");
  EXPECT_EQ(r.m_action, 1u);
  EXPECT_EQ(r.m_flags, 0x7u);
  EXPECT_EQ(r.m_protocol, 58u);
  EXPECT_EQ(r.m_icmpType, 135);
  EXPECT_EQ(r.m_icmpCode, 4);
  ASSERT_EQ(r.m_localPorts.count(), 1u);
  EXPECT_EQ(r.m_localPorts[0].m_end, 80);
  ASSERT_EQ(r.m_remotePorts.count(), 1u);
  EXPECT_EQ(r.m_remotePorts[0].m_begin, 1000);
  EXPECT_EQ(r.m_remotePorts[0].m_end, 2000);
  ASSERT_EQ(r.m_localAddresses.count(), 1u);
  EXPECT_EQ(Narrow(r.m_localAddresses[0]), "10.0.0.1");
  ASSERT_EQ(r.m_remoteAddresses.count(), 1u);
  EXPECT_EQ(Narrow(r.m_remoteAddresses[0]), "example.com");
  EXPECT_EQ(Narrow(r.m_applicationPath), "C:\\app.exe");
  EXPECT_EQ(Narrow(r.m_serviceName), "svc");
  ASSERT_EQ(r.m_networkAdapters.count(), 1u);
  const cFwNetworkAdapter& a = r.m_networkAdapters[0];
  EXPECT_EQ(Narrow(a.m_adapterName), "eth0");
  EXPECT_EQ(a.m_interfaceType, 101u);
  ASSERT_EQ(a.m_macAddresses.count(), 1u);
  EXPECT_EQ(a.m_macAddresses[0].m_address0, 0x0011'2233'4455ull);
  EXPECT_EQ(a.m_macAddresses[0].m_type, 2u);
  ASSERT_EQ(a.m_addresses.count(), 4u);
  const char* const texts[] = {"host.example.com", "10.0.0.0/8", "10.0.0.1-10.0.0.9", "10.0.0.5"};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.m_addresses[i].GetKind(), adapter->m_addresses[i].GetKind());
    cStringObj text;
    a.m_addresses[i].ToText(text);
    EXPECT_EQ(Narrow(text), texts[i]);
  }
}

}  // namespace

namespace {

// The task routes hand the converter the task's own profile; the plain ones its own.
TEST_F(FirewallConverter, TheTaskRoutesWorkOnTheTasksOwnProfile) {
  using Binding = dremo_settings_compatibility::ConverterFor<0x08348de2>;
  // The plain profile gets mode 1 and the task's own profile mode 2, so a read from the wrong
  // record shows.
  AddProfile().m_mode = 1;
  // A second record under the task's name, with its own structure.
  cTmProfileSettings& task = store_.profiles["Firewall_Task"].m_settings;
  ASSERT_EQ(task.m_settingsObject.create(cFirewallSettingsManagerPolicySettings::ser_id), 0);
  auto& taskSettings = *static_cast<cFirewallSettingsManagerPolicySettings*>(task.m_settingsObject.get());
  taskSettings.m_mode = 2;
  const ProfileInfo taskProfile(qor::string8_t("Firewall_Task"), qor::string8_t("firewall_settings_manager"), true, false);

  // The task read takes the task's profile; the plain read takes the converter's own and sees mode
  // 1.
  EXPECT_EQ(static_cast<uint32_t>(Binding::ReadTask(converter_, store_, taskProfile).mode.QXPOLV_Val), 2u);
  EXPECT_EQ(static_cast<uint32_t>(Binding::Read(converter_, store_).mode.QXPOLV_Val), 1u);
  fsm::Settings settings;
  settings.mode.QXPOLV_Val = 0;
  Binding::ApplyTask(converter_, settings, store_, taskProfile.name);
  EXPECT_EQ(taskSettings.m_mode, 0u);
  // Only the task's record has been written so far.
  EXPECT_EQ(store_.written, std::vector<std::string>{"Firewall_Task"});
  Binding::Apply(converter_, settings, store_);
  // The plain apply writes the converter's own profile after the task's.
  EXPECT_EQ(store_.written, (std::vector<std::string>{"Firewall_Task", profile_name}));
}

}  // namespace

namespace {

namespace dft = distinct_field_table;

// Each direction's lists hold a rule of their own, and every field of a rule a value no other
// field of it shares, so that a rule read or written into the wrong list, or a field into the
// wrong member, shows. Rule `n` alternates ICMP and ICMPv6, each with a type whose two sides
// differ, so that a type taken past its table shows too.
struct RuleValues {
  // One row per rule: protocol, then the ICMP type and the interface type as each side holds them.
  struct Icmp {
    uint32_t protocol;
    uint8_t compatibilityType;
    uint8_t productType;
    uint32_t compatibilityInterface;
    uint32_t productInterface;
  };
  // Row 0 pairs compatibility ICMP type 5 with product type 8 and interface 9 with 100, both under
  // protocol 1.
  static constexpr Icmp icmp[] = {{1, 5, 8, 9, 100}, {58, 11, 135, 10, 101}, {1, 7, 10, 3, 3}, {58, 13, 137, 7, 7}};

  // n indexes icmp without a check, so only 0 to 3 are valid.
  explicit RuleValues(uint32_t n) : n(n), kind(icmp[n]) {}
  // Even rules are system rules; enabled is set opposite, so the two booleans never match within a
  // rule.
  bool isSystem() const { return n % 2 == 0; }
  // Action 1 for even n and 0 for odd.
  uint32_t action() const { return 1 - n % 2; }
  // Appends the single digit n, so n = 2 turns "rule " into "rule 2".
  std::u16string Numbered(const char16_t* text) const { return text + std::u16string(1, char16_t(u'0' + n)); }
  // Ports are unique per rule and end: rule 1, end 3 is 203.
  uint16_t Port(uint16_t which) const { return static_cast<uint16_t>(100 * (n + 1) + which); }
  // Bytes are unique per rule and position: rule 1, position 9 is 25.
  uint8_t Byte(uint8_t which) const { return static_cast<uint8_t>(16 * n + which); }
  // Packs six consecutive bytes highest first into the low 48 bits, the layout the MAC test shows;
  // rule 0 from byte 0 gives 0x000102030405.
  uint64_t MacWord(uint8_t first) const {
    uint64_t word = 0;
    for (uint8_t i = 0; i < 6; ++i) word = word << 8 | Byte(static_cast<uint8_t>(first + i));
    return word;
  }
  // MAC type 1 for even rules and 2 for odd.
  uint32_t macType() const { return 1 + n % 2; }

  uint32_t n;
  Icmp kind;
};

class FirewallConverterFields : public FirewallConverter {
 protected:
  // Builds rule n in the compatibility format; FillProductRule builds the same rule on the product
  // side with the product's ICMP and interface values.
  fsm::Rule CompatibilityRule(uint32_t n) {
    const RuleValues v(n);
    fsm::Rule rule;
    rule.isSystem = v.isSystem();
    rule.enabled = !v.isSystem();
    rule.action = static_cast<decltype(rule.action)>(v.action());
    dft::Assign(rule.name, v.Numbered(u"rule "));
    dft::Assign(rule.applicationPath, v.Numbered(u"C:\\app"));
    dft::Assign(rule.serviceName, v.Numbered(u"svc"));
    rule.flags = 0x7;
    rule.protocol = static_cast<decltype(rule.protocol)>(v.kind.protocol);
    rule.icmpType = static_cast<decltype(rule.icmpType)>(v.kind.compatibilityType);
    // The ICMP code has no table, so the same byte stands on both sides.
    rule.icmpCode = static_cast<decltype(rule.icmpCode)>(v.Byte(9));
    rule.localPorts = {{v.Port(1), v.Port(2)}};
    rule.remotePorts = {{v.Port(3), v.Port(4)}};
    rule.localAddresses.resize(1);
    dft::Assign(rule.localAddresses[0], v.Numbered(u"10.0.0."));
    rule.remoteAddresses.resize(1);
    dft::Assign(rule.remoteAddresses[0], v.Numbered(u"10.1.1."));
    fsm::NetworkAdapterBinding adapter;
    dft::Assign(adapter.adapterName, v.Numbered(u"eth"));
    adapter.interfaceType = static_cast<decltype(adapter.interfaceType)>(v.kind.compatibilityInterface);
    fsm::MacAddress mac;
    mac.type = static_cast<decltype(mac.type)>(v.macType());
    mac.addressData0 = {v.Byte(0), v.Byte(1), v.Byte(2), v.Byte(3), v.Byte(4), v.Byte(5)};
    mac.addressData1 = {v.Byte(6), v.Byte(7), v.Byte(8), v.Byte(9), v.Byte(10), v.Byte(11)};
    adapter.macAddresses.push_back(mac);
    // On the product side the same address is one 32-bit value with the first octet in the top
    // byte.
    adapter.ipAddresses.push_back(Element(hostname_address_id, fsm::HostnameAddress{u"", {V4(192, 168, v.Byte(0), 7)}}));
    rule.networkAdapters.push_back(std::move(adapter));
    return rule;
  }

  // Static so the table's callbacks can call it without the fixture.
  static void FillProductRule(uint32_t n, cFirewallSettingsManagerRule& rule) {
    const RuleValues v(n);
    rule.m_isSystem = v.isSystem() ? 1 : 0;
    rule.m_enabled = v.isSystem() ? 0 : 1;
    rule.m_action = v.action();
    SetText(rule.m_name, v.Numbered(u"rule ").c_str());
    SetText(rule.m_applicationPath, v.Numbered(u"C:\\app").c_str());
    SetText(rule.m_serviceName, v.Numbered(u"svc").c_str());
    rule.m_flags = 0x7;
    rule.m_protocol = v.kind.protocol;
    rule.m_icmpType = v.kind.productType;
    rule.m_icmpCode = static_cast<decltype(rule.m_icmpCode)>(v.Byte(9));
    cFwPortRange* local = rule.m_localPorts.append();
    local->m_begin = v.Port(1);
    local->m_end = v.Port(2);
    cFwPortRange* remote = rule.m_remotePorts.append();
    remote->m_begin = v.Port(3);
    remote->m_end = v.Port(4);
    SetText(*rule.m_localAddresses.append(), v.Numbered(u"10.0.0.").c_str());
    SetText(*rule.m_remoteAddresses.append(), v.Numbered(u"10.1.1.").c_str());
    cFwNetworkAdapter* adapter = rule.m_networkAdapters.append();
    SetText(adapter->m_adapterName, v.Numbered(u"eth").c_str());
    adapter->m_interfaceType = v.kind.productInterface;
    cFwMacAddress* mac = adapter->m_macAddresses.append();
    mac->m_type = static_cast<decltype(mac->m_type)>(v.macType());
    mac->m_address0 = v.MacWord(0);
    mac->m_address1 = v.MacWord(6);
    // ASSERT in a void helper returns from the helper only.
    ASSERT_EQ(adapter->m_addresses.append()->m_addressList.push_back(
                  cIpAddressStruct(0xC0A80007u | uint32_t{v.Byte(0)} << 8)),
              0);
  }

  // Checks that the list holds exactly rule n with every product-side value.
  static void ExpectProductRule(uint32_t n, const cVector<cFirewallSettingsManagerRule>& rules) {
    const RuleValues v(n);
    ASSERT_EQ(rules.count(), 1u);
    const cFirewallSettingsManagerRule& rule = rules[0];
    EXPECT_EQ(rule.m_isSystem, v.isSystem() ? 1u : 0u);
    EXPECT_EQ(rule.m_enabled, v.isSystem() ? 0u : 1u);
    EXPECT_EQ(static_cast<uint32_t>(rule.m_action), v.action());
    EXPECT_EQ(dft::Plain(rule.m_name), v.Numbered(u"rule "));
    EXPECT_EQ(dft::Plain(rule.m_applicationPath), v.Numbered(u"C:\\app"));
    EXPECT_EQ(dft::Plain(rule.m_serviceName), v.Numbered(u"svc"));
    EXPECT_EQ(rule.m_flags, 0x7u);
    EXPECT_EQ(static_cast<uint32_t>(rule.m_protocol), v.kind.protocol);
    EXPECT_EQ(rule.m_icmpType, v.kind.productType);
    EXPECT_EQ(static_cast<int>(rule.m_icmpCode), v.Byte(9));
    ASSERT_EQ(rule.m_localPorts.count(), 1u);
    EXPECT_EQ(rule.m_localPorts[0].m_begin, v.Port(1));
    EXPECT_EQ(rule.m_localPorts[0].m_end, v.Port(2));
    ASSERT_EQ(rule.m_remotePorts.count(), 1u);
    EXPECT_EQ(rule.m_remotePorts[0].m_begin, v.Port(3));
    EXPECT_EQ(rule.m_remotePorts[0].m_end, v.Port(4));
    EXPECT_EQ(dft::Plain(rule.m_localAddresses), std::vector<std::u16string>{v.Numbered(u"10.0.0.")});
    EXPECT_EQ(dft::Plain(rule.m_remoteAddresses), std::vector<std::u16string>{v.Numbered(u"10.1.1.")});
    ASSERT_EQ(rule.m_networkAdapters.count(), 1u);
    const cFwNetworkAdapter& adapter = rule.m_networkAdapters[0];
    EXPECT_EQ(dft::Plain(adapter.m_adapterName), v.Numbered(u"eth"));
    EXPECT_EQ(adapter.m_interfaceType, v.kind.productInterface);
    ASSERT_EQ(adapter.m_macAddresses.count(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(adapter.m_macAddresses[0].m_type), v.macType());
    EXPECT_EQ(adapter.m_macAddresses[0].m_address0, v.MacWord(0));
    EXPECT_EQ(adapter.m_macAddresses[0].m_address1, v.MacWord(6));
    ASSERT_EQ(adapter.m_addresses.count(), 1u);
    ASSERT_EQ(adapter.m_addresses[0].m_addressList.count(), 1u);
    EXPECT_EQ(adapter.m_addresses[0].m_addressList[0].m_ipv4, 0xC0A80007u | uint32_t{v.Byte(0)} << 8);
  }

  // Checks that the list holds exactly rule n with every compatibility-side value, its address as
  // a host-name element.
  void ExpectCompatibilityRule(uint32_t n, const qor::types::vector_t<fsm::Rule>& rules) {
    const RuleValues v(n);
    ASSERT_EQ(rules.size(), 1u);
    const fsm::Rule& rule = rules[0];
    EXPECT_EQ(rule.isSystem, v.isSystem());
    EXPECT_EQ(rule.enabled, !v.isSystem());
    EXPECT_EQ(static_cast<uint32_t>(rule.action), v.action());
    EXPECT_EQ(dft::Plain(rule.name), v.Numbered(u"rule "));
    EXPECT_EQ(dft::Plain(rule.applicationPath), v.Numbered(u"C:\\app"));
    EXPECT_EQ(dft::Plain(rule.serviceName), v.Numbered(u"svc"));
    EXPECT_EQ(rule.flags, 0x7u);
    EXPECT_EQ(static_cast<uint32_t>(rule.protocol), v.kind.protocol);
    EXPECT_EQ(static_cast<uint32_t>(rule.icmpType), v.kind.compatibilityType);
    EXPECT_EQ(static_cast<int>(rule.icmpCode), v.Byte(9));
    ASSERT_EQ(rule.localPorts.size(), 1u);
    EXPECT_EQ(rule.localPorts[0].begin, v.Port(1));
    EXPECT_EQ(rule.localPorts[0].end, v.Port(2));
    ASSERT_EQ(rule.remotePorts.size(), 1u);
    EXPECT_EQ(rule.remotePorts[0].begin, v.Port(3));
    EXPECT_EQ(rule.remotePorts[0].end, v.Port(4));
    EXPECT_EQ(dft::Plain(rule.localAddresses), std::vector<std::u16string>{v.Numbered(u"10.0.0.")});
    EXPECT_EQ(dft::Plain(rule.remoteAddresses), std::vector<std::u16string>{v.Numbered(u"10.1.1.")});
    ASSERT_EQ(rule.networkAdapters.size(), 1u);
    const fsm::NetworkAdapterBinding& adapter = rule.networkAdapters[0];
    EXPECT_EQ(dft::Plain(adapter.adapterName), v.Numbered(u"eth"));
    EXPECT_EQ(static_cast<uint32_t>(adapter.interfaceType), v.kind.compatibilityInterface);
    ASSERT_EQ(adapter.macAddresses.size(), 1u);
    const fsm::MacAddress& mac = adapter.macAddresses[0];
    EXPECT_EQ(static_cast<uint32_t>(mac.type), v.macType());
    const auto bytes = [](const fsm::MacAddressData& d) {
      return std::vector<int>{d.byte0, d.byte1, d.byte2, d.byte3, d.byte4, d.byte5};
    };
    EXPECT_EQ(bytes(mac.addressData0), (std::vector<int>{v.Byte(0), v.Byte(1), v.Byte(2), v.Byte(3), v.Byte(4), v.Byte(5)}));
    EXPECT_EQ(bytes(mac.addressData1),
              (std::vector<int>{v.Byte(6), v.Byte(7), v.Byte(8), v.Byte(9), v.Byte(10), v.Byte(11)}));
    ASSERT_EQ(adapter.ipAddresses.size(), 1u);
    ASSERT_EQ(adapter.ipAddresses[0].descriptor()->serId, hostname_address_id);
    const auto& host = *static_cast<const fsm::HostnameAddress*>(adapter.ipAddresses[0].object());
    // The product's list-only address reads back with an empty name and its single IP.
    EXPECT_TRUE(host.hostName.empty());
    ASSERT_EQ(host.hostNameIPs.size(), 1u);
    EXPECT_EQ(host.hostNameIPs[0].octets, V4(192, 168, v.Byte(0), 7).octets);
  }

  // A field kept in the product as a plain number equal to its compatibility value.
  template <typename CompatOf, typename ProductOf>
  static void AddNumber(DistinctFieldTable<fsm::Settings>& table, const char* name, CompatOf compatOf,
                        ProductOf productOf, uint32_t value) {
    // The callbacks, in order, fill the compatibility field, check the product member, fill the
    // product member and check the compatibility field, all with value.
    table.AddWith(
        name, compatOf, productOf, [value](auto& field) { field = static_cast<std::remove_cvref_t<decltype(field)>>(value); },
        [value](const uint32_t& member) { EXPECT_EQ(member, value); }, [value](uint32_t& member) { member = value; },
        [value](const auto& field) { EXPECT_EQ(static_cast<uint32_t>(field), value); });
  }

  template <typename CompatOf, typename ProductOf>
  void AddRules(DistinctFieldTable<fsm::Settings>& table, const char* name, CompatOf compatOf, ProductOf productOf,
                uint32_t n, const char* direction) {
    // Rule lists take rule n on both sides, and their flags follow the named default action.
    table
        .AddWith(
            name, compatOf, productOf,
            [this, n](qor::types::vector_t<fsm::Rule>& rules) { rules.push_back(CompatibilityRule(n)); },
            [n](const cVector<cFirewallSettingsManagerRule>& rules) { ExpectProductRule(n, rules); },
            [n](cVector<cFirewallSettingsManagerRule>& rules) { FillProductRule(n, *rules.append()); },
            [this, n](const qor::types::vector_t<fsm::Rule>& rules) { ExpectCompatibilityRule(n, rules); })
        .SharingFlagsOf(direction);
  }

  // The product keeps the flags of a direction once, for its whole record: its rule lists
  // carry those of its default action. The outbound default action is the product's own
  // default, the only other value an action has; its flags tell it from the inbound one.
  DistinctFieldTable<fsm::Settings> Fields(cFirewallSettingsManagerPolicySettings& product) {
    // The enable switch belongs to the store record, so its member is taken from there.
    cTmProfileSettings& record = Record();
    DistinctFieldTable<fsm::Settings> table;
    AddNumber(
        table, "inboundConnections.defaultAction", [](auto& s) -> auto& { return s.inboundConnections.defaultAction; },
        [&] { return FieldOf(product, product.m_inbound.m_defaultAction); }, 1);
    AddNumber(
        table, "outboundConnections.defaultAction", [](auto& s) -> auto& { return s.outboundConnections.defaultAction; },
        [&] { return FieldOf(product, product.m_outbound.m_defaultAction); }, 0);
    // Mode 2 differs from both default actions, 1 and 0.
    AddNumber(
        table, "mode", [](auto& s) -> auto& { return s.mode; }, [&] { return FieldOf(product, product.m_mode); }, 2);
    // True on the compatibility side, 1 in the record.
    table.Add("enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
              true, 1u);
    // Each list gets its own rule index, 0 to 3, so no two lists share a rule.
    AddRules(
        table, "inboundConnections.applicationRules",
        [](auto& s) -> auto& { return s.inboundConnections.applicationRules; },
        [&] { return FieldOf(product, product.m_inbound.m_applicationRules); }, 0,
        "inboundConnections.defaultAction");
    AddRules(
        table, "inboundConnections.openPortRules", [](auto& s) -> auto& { return s.inboundConnections.openPortRules; },
        [&] { return FieldOf(product, product.m_inbound.m_openPortRules); }, 1,
        "inboundConnections.defaultAction");
    AddRules(
        table, "outboundConnections.applicationRules",
        [](auto& s) -> auto& { return s.outboundConnections.applicationRules; },
        [&] { return FieldOf(product, product.m_outbound.m_applicationRules); }, 2,
        "outboundConnections.defaultAction");
    AddRules(
        table, "outboundConnections.openPortRules",
        [](auto& s) -> auto& { return s.outboundConnections.openPortRules; },
        [&] { return FieldOf(product, product.m_outbound.m_openPortRules); }, 3,
        "outboundConnections.defaultAction");
    return table;
  }
};

TEST_F(FirewallConverterFields, EachFieldIsAppliedToItsOwnMemberWithItsOwnBits) {
  cFirewallSettingsManagerPolicySettings& product = AddProfile();
  // Cleared first so that the expected 1 can come only from the apply.
  Record().m_enabled = 0;
  const auto table = Fields(product);
  fsm::Settings in;
  // Fills every compatibility field with its distinct value before the one apply.
  table.Fill(in);
  Apply(in);
  table.ExpectApplied();
}

TEST_F(FirewallConverterFields, EachFieldIsReadFromItsOwnMemberWithItsOwnBits) {
  const auto table = Fields(AddProfile());
  // Fills every product member with its distinct value, then checks each field of one read.
  table.FillProduct();
  table.ExpectRead(Get());
}

}  // namespace
