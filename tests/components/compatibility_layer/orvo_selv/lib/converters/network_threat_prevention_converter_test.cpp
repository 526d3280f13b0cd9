/*
 * Tests the converter between the product's "ids" and "MacSpoofingProtection" profile records and
 * the ntp::Settings view. Every test drives it through Get (GetSettings) and Apply (ApplySettings)
 * against one shared ProfileStore. The fixture first gives both records settings objects of their
 * own types. Tests then change either the records or a Settings value and check the other side:
 * values, mandatory and locked flags, the profile level derived from the attack filters, and the
 * checks that refuse wrong object types or out-of-range values. ExpectCheckFailure ties each
 * refusal to a location in the converter's source and an exact message.
 */
#include "converters/network_threat_prevention_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue_host.h"
#include "check_failure.h"
#include "distinct_field_table.h"
#include "product_test_structures.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::orvo::IpAddressWithMask;
using dremo_settings_compatibility::orvo::NetworkThreatProtectionConverter;
namespace ntp = dremo_settings_compatibility::orvo::NetworkThreatProtection;

// Path that the converter's check failures report; a refusal only matches when both this path and
// the expected location agree.
constexpr char source_file[] =
    "components/compatibility_layer/orvo_selv/lib/converters/network_threat_prevention_converter";

// Binds source_file, so each test gives only the expected location and message of the failing
// check.
template <typename F>
void ExpectCheckFailure(F&& call, int32_t line, const std::string& message) {
  ::ExpectCheckFailure(call, source_file, line, message);
}

// Builds an address from octets in the order given. For example, Masked({10, 9, 8, 7}, 16) is
// later expected to be stored as ipv4 0x0A090807 with mask 16, so the first octet goes to the high
// byte.
IpAddressWithMask Masked(std::vector<uint8_t> octets, uint8_t mask) {
  IpAddressWithMask address;
  for (const uint8_t octet : octets) address.octets.push_back(octet);
  address.mask = mask;
  return address;
}

class NetworkThreatProtection : public ProductStructuresTest {
 protected:
  // Both records must hold settings objects of their own serialization ids before Get or Apply.
  // ComponentsOfAnotherTypeAreRefused overwrites them with the wrong type.
  NetworkThreatProtection() {
    EXPECT_EQ(Record("ids").m_settingsObject.create(cIdsSettings::ser_id), 0);
    EXPECT_EQ(Record("MacSpoofingProtection").m_settingsObject.create(cMacSpoofingProtectionSettings::ser_id), 0);
  }
  // Reaches a profile record of store_ by name; Get and Apply read and write these same records.
  cTmProfileSettings& Record(const char* name) { return store_.profiles[name].m_settings; }
  // The static_cast does no type check. Ids() and Mac() are only valid while each record still
  // holds the type the fixture created.
  cIdsSettings& Ids() { return *static_cast<cIdsSettings*>(Record("ids").m_settingsObject.get()); }
  cMacSpoofingProtectionSettings& Mac() {
    return *static_cast<cMacSpoofingProtectionSettings*>(Record("MacSpoofingProtection").m_settingsObject.get());
  }

  ntp::Settings Get() { return NetworkThreatProtectionConverter::GetSettings(converter_, store_); }
  void Apply(const ntp::Settings& s) { NetworkThreatProtectionConverter::ApplySettings(converter_, s, store_); }

  // host_ uses the base fixture's locator_ and provider_. converter_ is declared after host_
  // because it is built from host_.services(), and members are built in declaration order.
  CatalogueHost host_{locator_, provider_};
  NetworkThreatProtectionConverter converter_{host_.services()};
  ProfileStore store_;
};

TEST_F(NetworkThreatProtection, ComponentsOfAnotherTypeAreRefused) {
  // Each record gets the other's type in turn. Both directions must refuse each swap, and every
  // refusal comes from its own check in the converter.
  ASSERT_EQ(Record("MacSpoofingProtection").m_settingsObject.create(cIdsSettings::ser_id), 0);
  ExpectCheckFailure([&] { Get(); }, 181, "");
  ExpectCheckFailure([&] { Apply({}); }, 230, "");
  ASSERT_EQ(Record("ids").m_settingsObject.create(cMacSpoofingProtectionSettings::ser_id), 0);
  ExpectCheckFailure([&] { Get(); }, 156, "");
  ExpectCheckFailure([&] { Apply({}); }, 201, "");
}

// Apply sets the ids record's level to 0 only for filters 1, 2, 3, 4, each with action 0 and in
// that order. A reordered list, an extra or missing filter, a changed action, or an empty list all
// give level 1. In every case the filters are stored exactly as given.
TEST_F(NetworkThreatProtection, TheLevelIsZeroOnlyForTheRecommendedFilterList) {
  using Filters = std::vector<ntp::AttackFilter>;
  struct Case {
    const char* what;
    Filters filters;
    int32_t level;
  };
  const Case cases[] = {
      {"recommended", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, 0},
      {"another order", {{2, 0}, {1, 0}, {3, 0}, {4, 0}}, 1},
      {"one more", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, 1},
      {"one fewer", {{1, 0}, {2, 0}, {3, 0}}, 1},
      {"an action changed", {{1, 0}, {2, 0}, {3, 1}, {4, 0}}, 1},
      {"none", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ntp::Settings settings;
    settings.attackFilters.QXPOLV_Val = {};
    for (const ntp::AttackFilter& f : c.filters) settings.attackFilters.QXPOLV_Val.push_back(f);
    // The filters' mandatory flag is carried to the record's level, which the next lines check.
    // The level stays unlocked because the filters' lock flag is left false.
    settings.attackFilters.QXPOLV_Mnd = true;
    Apply(settings);
    cTmProfileSettings& record = Record("ids");
    EXPECT_EQ(record.m_level, c.level);
    EXPECT_TRUE(record.TestPolicyBit(record.m_mandatoryMask, &record.m_level));
    EXPECT_FALSE(record.TestPolicyBit(record.m_lockedMask, &record.m_level));
    ASSERT_EQ(Ids().m_attackFilters.count(), c.filters.size());
    for (uint32_t i = 0; i < c.filters.size(); ++i) {
      EXPECT_EQ(Ids().m_attackFilters[i].m_attackId, c.filters[i].attackId);
      EXPECT_EQ(Ids().m_attackFilters[i].m_action, c.filters[i].action);
    }
  }
}

TEST_F(NetworkThreatProtection, ExcludesReadIntoBothViewsAndApplyFromThoseWithPorts) {
  cIdsSettings& ids = Ids();
  // Three IPv4 excludes with ipProto 250 to 252 and enableIpProto 0, 1, 0. The middle exclude is
  // disabled, and the others use 7 to show that any nonzero value reads as true. Each has one
  // local port range whose begin is i; its m_end is never assigned here, yet it reads back as
  // 65535.
  const uint32_t addresses[] = {0x0A000000, 0xC0A80001, 0xAC100000};
  const uint8_t masks[] = {8, 32, 12};
  for (int i = 0; i < 3; ++i) {
    cIdsExclude* exclude = ids.m_excludes.append();
    exclude->m_address.m_version = 4;
    exclude->m_address.m_ipv4 = addresses[i];
    exclude->m_address.m_mask = masks[i];
    exclude->m_ipProto = static_cast<uint8_t>(250 + i);
    exclude->m_enableIpProto = i % 2;
    exclude->m_enableExclude = i == 1 ? 0 : 7;
    cIdsPortRange* range = exclude->m_localPorts.append();
    range->m_begin = static_cast<uint16_t>(i);
  }
  // Only the excludes field is locked. The read must report both views as locked and excludeIPs as
  // not mandatory.
  ids.m_lockedMask.Set(ids.GetFieldIndex(&ids.m_excludes), true);

  ntp::Settings read = Get();
  ASSERT_EQ(read.excludeIPs.QXPOLV_Val.size(), 3u);
  ASSERT_EQ(read.excludesWithPorts.QXPOLV_Val.size(), 3u);
  for (const auto* flags : {&read.excludeIPs.QXPOLV_ValLck, &read.excludesWithPorts.QXPOLV_ValLck}) EXPECT_TRUE(*flags);
  EXPECT_FALSE(read.excludeIPs.QXPOLV_Mnd);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const ntp::ExcludesWithPorts& e = read.excludesWithPorts.QXPOLV_Val[i];
    // excludeIPs mirrors each exclude's remote address, one entry per exclude, in the same order.
    EXPECT_EQ(read.excludeIPs.QXPOLV_Val[i].octets, e.remoteAddress.octets);
    EXPECT_EQ(read.excludeIPs.QXPOLV_Val[i].mask, masks[i]);
    EXPECT_EQ(e.remoteAddress.mask, masks[i]);
    EXPECT_EQ(e.ipProto, 250 + i);
    EXPECT_EQ(e.enableIpProto, i % 2 == 1);
    EXPECT_EQ(e.enableExclude, i != 1);
    ASSERT_EQ(e.localPorts.size(), 1u);
    EXPECT_EQ(e.localPorts[0].start, i);
    EXPECT_EQ(e.localPorts[0].end, 65535);
  }

  // The stand-alone addresses are not stored.
  read.excludeIPs.QXPOLV_Val = {Masked({1, 2, 3, 4}, 32)};
  read.excludesWithPorts.QXPOLV_Val[0].remoteAddress = Masked({10, 9, 8, 7}, 16);
  read.excludesWithPorts.QXPOLV_Val[2].enableExclude = false;
  Apply(read);
  ASSERT_EQ(ids.m_excludes.count(), 3u);
  EXPECT_EQ(ids.m_excludes[0].m_address.m_ipv4, 0x0A090807u);
  EXPECT_EQ(ids.m_excludes[0].m_address.m_mask, 16);
  EXPECT_EQ(ids.m_excludes[1].m_enableExclude, 0u);
  EXPECT_EQ(ids.m_excludes[2].m_enableExclude, 0u);
  // A true enableExclude is stored as 1, so the 7 written for the first exclude comes back
  // normalised.
  EXPECT_EQ(ids.m_excludes[0].m_enableExclude, 1u);
  // Fields the view leaves unchanged keep their stored values, here the third exclude's ipProto.
  EXPECT_EQ(ids.m_excludes[2].m_ipProto, 252);
  const ntp::Settings again = Get();
  ASSERT_EQ(again.excludeIPs.QXPOLV_Val.size(), 3u);
  EXPECT_EQ(again.excludeIPs.QXPOLV_Val[0].octets, Masked({10, 9, 8, 7}, 16).octets);
}

TEST_F(NetworkThreatProtection, ScalarsRoundTripWithTheirFlags) {
  ntp::Settings settings;
  // Each scalar is {value, mandatory, locked}. enabled lands in the record's own m_enabled, not in
  // cIdsSettings.
  settings.enabled = {true, true, false};
  settings.enableBan = {true, false, true};
  settings.banTimeout = {600, true, true};
  // The mode goes to the MacSpoofingProtection record, while the other values go to the ids
  // record.
  settings.macSpoofingProtectionMode = {2u, false, true};
  settings.notifyOnly = {true, true, false};
  settings.enableExcludesWithPorts = {false, false, true};
  // A single filter {9, 1} is not the recommended list, so it also sets the level.
  settings.attackFilters = {{{9, 1}}, false, true};
  Apply(settings);
  EXPECT_EQ(Ids().m_enableBan, 1u);
  EXPECT_EQ(Ids().m_banTimeout, 600u);
  EXPECT_EQ(Ids().m_notifyOnly, 1u);
  EXPECT_EQ(Ids().m_enableExcludesWithPorts, 0u);
  EXPECT_EQ(Mac().m_mode, 2u);
  EXPECT_EQ(Record("ids").m_enabled, 1u);

  const ntp::Settings read = Get();
  // Compares a read field's value, mandatory flag and locked flag. The cast lets bool and unsigned
  // values be compared the same way.
  const auto expect = [](const auto& value, uint32_t v, bool mandatory, bool locked) {
    EXPECT_EQ(static_cast<uint32_t>(value.QXPOLV_Val), v);
    EXPECT_EQ(value.QXPOLV_Mnd, mandatory);
    EXPECT_EQ(value.QXPOLV_ValLck, locked);
  };
  expect(read.enabled, 1, true, false);
  expect(read.enableBan, 1, false, true);
  expect(read.banTimeout, 600, true, true);
  expect(read.macSpoofingProtectionMode, 2, false, true);
  expect(read.notifyOnly, 1, true, false);
  expect(read.enableExcludesWithPorts, 0, false, true);
  EXPECT_FALSE(read.attackFilters.QXPOLV_Mnd);
  EXPECT_TRUE(read.attackFilters.QXPOLV_ValLck);
  ASSERT_EQ(read.attackFilters.QXPOLV_Val.size(), 1u);
  EXPECT_EQ(read.attackFilters.QXPOLV_Val[0].attackId, 9u);
  EXPECT_EQ(read.attackFilters.QXPOLV_Val[0].action, 1u);
}

TEST_F(NetworkThreatProtection, EachFieldTravelsWithItsOwnValueAndFlags) {
  cTmProfileSettings& record = Record("ids");
  cIdsSettings& ids = Ids();
  cMacSpoofingProtectionSettings& mac = Mac();
  DistinctFieldTable<ntp::Settings> table;
  // Each Add row names a Settings member, the product field it maps to, the value put into the
  // view and the value expected in the product. Each AddRaw row supplies its own setter and
  // checkers for both directions, each given the flag pair under test.
  table
      .Add(
          "enabled", [](auto& s) -> auto& { return s.enabled; }, [&] { return FieldOf(record, record.m_enabled); },
          true, 1u)
      .Add(
          "enableBan", [](auto& s) -> auto& { return s.enableBan; }, [&] { return FieldOf(ids, ids.m_enableBan); },
          true, 1u)
      .Add(
          "banTimeout", [](auto& s) -> auto& { return s.banTimeout; }, [&] { return FieldOf(ids, ids.m_banTimeout); },
          600u, 600u)
      .Add(
          "macSpoofingProtectionMode", [](auto& s) -> auto& { return s.macSpoofingProtectionMode; },
          [&] { return FieldOf(mac, mac.m_mode); }, 2u, 2u)
      // The filters are not the recommended ones: the profile's level is the user's own, with
      // the flags of the filters.
      .AddRaw({"attackFilters",
               [](ntp::Settings& s, FlagPair flags) {
                 // Not the recommended list, so the level becomes 1 and takes the same flags as
                 // the filters.
                 s.attackFilters = {{{9, 1}}, flags.mandatory, flags.locked};
               },
               [&](FlagPair flags) {
                 ASSERT_EQ(ids.m_attackFilters.count(), 1u);
                 EXPECT_EQ(ids.m_attackFilters[0].m_attackId, 9u);
                 EXPECT_EQ(ids.m_attackFilters[0].m_action, 1u);
                 ExpectMemberFlags(ids, ids.m_attackFilters, flags);
                 EXPECT_EQ(record.m_level, 1u);
                 ExpectMemberFlags(record, record.m_level, flags);
               },
               [&](FlagPair flags) {
                 // The reverse direction stores filter {5, 0} directly in the product and expects
                 // the view to show it with the given flags.
                 ASSERT_EQ(ids.m_attackFilters.resize(1), 0);
                 ids.m_attackFilters[0].m_attackId = 5;
                 ids.m_attackFilters[0].m_action = 0;
                 SetMemberBits(ids, ids.m_attackFilters, flags);
               },
               [](const ntp::Settings& s, FlagPair flags) {
                 ASSERT_EQ(s.attackFilters.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(s.attackFilters.QXPOLV_Val[0].attackId, 5u);
                 EXPECT_EQ(s.attackFilters.QXPOLV_Val[0].action, 0u);
                 ExpectFlags(s.attackFilters, flags);
               }})
      // The stand-alone addresses are a read-only view of the excludes with ports.
      .AddRaw({"excludesWithPorts and excludeIPs",
               [](ntp::Settings& s, FlagPair flags) {
                 ntp::ExcludesWithPorts exclude;
                 exclude.enableIpProto = true;
                 exclude.ipProto = 17;
                 exclude.remoteAddress = Masked({10, 1, 2, 3}, 24);
                 exclude.localPorts.push_back({100, 200});
                 exclude.enableExclude = false;
                 s.excludesWithPorts = {{exclude}, flags.mandatory, flags.locked};
                 // excludeIPs gets a different address and the opposite flags. The product check
                 // expects one exclude only, with the flags of excludesWithPorts.
                 s.excludeIPs = {{Masked({1, 2, 3, 4}, 32)}, !flags.mandatory, !flags.locked};
               },
               [&](FlagPair flags) {
                 ASSERT_EQ(ids.m_excludes.count(), 1u);
                 const cIdsExclude& exclude = ids.m_excludes[0];
                 EXPECT_EQ(exclude.m_enableIpProto, 1u);
                 EXPECT_EQ(exclude.m_ipProto, 17u);
                 EXPECT_EQ(exclude.m_address.m_version, 4u);
                 // 0x0A010203 packs the octets 10, 1, 2, 3 with the first in the high byte, with
                 // version 4 and mask 24 taken from the address.
                 EXPECT_EQ(exclude.m_address.m_ipv4, 0x0A010203u);
                 EXPECT_EQ(exclude.m_address.m_mask, 24u);
                 ASSERT_EQ(exclude.m_localPorts.count(), 1u);
                 EXPECT_EQ(exclude.m_localPorts[0].m_begin, 100u);
                 EXPECT_EQ(exclude.m_localPorts[0].m_end, 200u);
                 EXPECT_EQ(exclude.m_enableExclude, 0u);
                 ExpectMemberFlags(ids, ids.m_excludes, flags);
               },
               [&](FlagPair flags) {
                 ASSERT_EQ(ids.m_excludes.resize(1), 0);
                 cIdsExclude& exclude = ids.m_excludes[0];
                 exclude.m_enableIpProto = 1;
                 exclude.m_ipProto = 6;
                 exclude.m_address.m_version = 4;
                 exclude.m_address.m_ipv4 = 0xC0A80000;
                 exclude.m_address.m_mask = 16;
                 ASSERT_EQ(exclude.m_localPorts.resize(1), 0);
                 exclude.m_localPorts[0].m_begin = 8080;
                 exclude.m_localPorts[0].m_end = 8090;
                 exclude.m_enableExclude = 0;
                 SetMemberBits(ids, ids.m_excludes, flags);
               },
               [](const ntp::Settings& s, FlagPair flags) {
                 ASSERT_EQ(s.excludesWithPorts.QXPOLV_Val.size(), 1u);
                 const ntp::ExcludesWithPorts& exclude = s.excludesWithPorts.QXPOLV_Val[0];
                 EXPECT_TRUE(exclude.enableIpProto);
                 EXPECT_EQ(exclude.ipProto, 6u);
                 // Stored ipv4 0xC0A80000 reads back as octets 192, 168, 0, 0. excludeIPs carries
                 // the same address and takes the flags of the stored excludes.
                 EXPECT_EQ(exclude.remoteAddress.octets, Masked({192, 168, 0, 0}, 16).octets);
                 EXPECT_EQ(exclude.remoteAddress.mask, 16u);
                 ASSERT_EQ(exclude.localPorts.size(), 1u);
                 EXPECT_EQ(exclude.localPorts[0].start, 8080u);
                 EXPECT_EQ(exclude.localPorts[0].end, 8090u);
                 EXPECT_FALSE(exclude.enableExclude);
                 ExpectFlags(s.excludesWithPorts, flags);
                 ASSERT_EQ(s.excludeIPs.QXPOLV_Val.size(), 1u);
                 EXPECT_EQ(s.excludeIPs.QXPOLV_Val[0].octets, Masked({192, 168, 0, 0}, 16).octets);
                 EXPECT_EQ(s.excludeIPs.QXPOLV_Val[0].mask, 16u);
                 ExpectFlags(s.excludeIPs, flags);
               }})
      .Add(
          "notifyOnly", [](auto& s) -> auto& { return s.notifyOnly; }, [&] { return FieldOf(ids, ids.m_notifyOnly); },
          true, 1u)
      .Add(
          "enableExcludesWithPorts", [](auto& s) -> auto& { return s.enableExcludesWithPorts; },
          [&] { return FieldOf(ids, ids.m_enableExcludesWithPorts); }, false, 0u);
  // Check receives Apply as the view-to-product direction and Get as the product-to-view
  // direction.
  table.Check([&](const ntp::Settings& s) { Apply(s); }, [&] { return Get(); });
}

TEST_F(NetworkThreatProtection, ModesAndActionsOutsideTheirRulesAreRefused) {
  Mac().m_mode = 3;
  // A stored mac mode of 3 is refused on read, with the value named in the message.
  ExpectCheckFailure([&] { Get(); }, 32, "Unexpected value of SI mac spoofing protection mode, siMode == 3");
  ntp::Settings settings;
  settings.macSpoofingProtectionMode.QXPOLV_Val = 3u;
  settings.banTimeout.QXPOLV_Val = 5;
  // Apply refuses view mode 3 as well, but the ids record is written before the mac check runs, so
  // banTimeout 5 is already stored.
  ExpectCheckFailure([&] { Apply(settings); }, 48,
                     "Unexpected value of product mac spoofing protection mode, productMode == 3");
  EXPECT_EQ(Ids().m_banTimeout, 5u) << "the ids record is written first";
  // The mode goes back to 0 so the next Get gets past the mode check and reaches the filter action
  // check.
  Mac().m_mode = 0;

  // A stored filter action of 2 is refused on read, and a view filter with action 2 is refused on
  // apply.
  Ids().m_attackFilters.append()->m_action = 2;
  ExpectCheckFailure([&] { Get(); }, 115, "Unexpected value of attack filter action, action = 2");
  settings.macSpoofingProtectionMode.QXPOLV_Val = 0u;
  settings.attackFilters.QXPOLV_Val = {{1, 2}};
  ExpectCheckFailure([&] { Apply(settings); }, 140, "Unexpected value of ui attack filter action, action = 2");
}

}  // namespace
