/*
 * Tests the exclusion converters that carry scan exclusions, trusted applications and exclusion
 * groups between product records and the compatibility settings structures, in both directions.
 * Scan exclusions select their fields through criteria bits, and trusted applications map each
 * switch to a flag mask. Host addresses are parsed from and formatted to text. Policy lists are
 * read and written through ReadExclusionPolicyList and WriteExclusionPolicyList, which drop
 * records of equal identity, and that identity hash is checked value for value. Failures are
 * injected into the Win32 address call, which must be reset afterwards so later tests see normal
 * calls.
 */
#include "converters/exclusion_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converter_test_support.h"
#include "profile_converter_fixture.h"
#include "hostenv/win32_call_controls.h"
#include "scoped_locale.h"

namespace {

using dremo_settings_compatibility::PolicyValue;
namespace Exclusions = dremo_settings_compatibility::orvo::ExclusionsSettings;
using dremo_settings_compatibility::orvo::IpAddress;

// Takes any number of octets, so the three-octet address that makes the trusted application write
// fail can be built too.
IpAddress Address(std::initializer_list<uint8_t> octets) {
  IpAddress address;
  address.octets = Bytes(octets);
  return address;
}

// Copies the octets into a plain vector so that gtest can compare them with a vector literal and
// print them.
std::vector<uint8_t> Octets(const IpAddress& address) { return {address.octets.begin(), address.octets.end()}; }

class ExclusionRecords : public ConverterTest {};

TEST_F(ExclusionRecords, ScanExclusionCriteriaChooseTheFieldsBothWays) {
  cExclusion product;
  // With no criteria bit set, none of the criteria-bound fields is read even though the record
  // holds values; only enabled, comment and tag come through.
  product.m_criteria = 0;
  product.m_objectMask.m_path = u"c:\\path";
  product.m_objectMask.m_recursive = 0;
  product.m_objectName = u"name";
  product.m_fileHash = u"abcd";
  product.m_hashType = 2;
  product.m_scopeMask = 7;
  product.m_comment = u"comment";
  product.m_userTag = u"tag";
  *product.m_components.append() = cStringObj(u"Fav");
  // The second argument false leaves the read record enabled, while true in the next read makes it
  // disabled, whatever the product record says.
  Exclusions::ScanExclusionSettings read = tq_qor::ToQorScanExclusion(product, false);
  EXPECT_TRUE(read.enabled);
  EXPECT_TRUE(read.objectMask.objectPath.empty());
  EXPECT_TRUE(read.objectName.empty());
  EXPECT_TRUE(read.fileHash.empty());
  EXPECT_EQ(read.fileHashType, 0u);
  EXPECT_EQ(read.scopeMask, 0u);
  EXPECT_TRUE(read.components.empty());
  EXPECT_FALSE(read.objectMask.recursive);
  EXPECT_EQ(Narrow(read.comment), "comment");
  EXPECT_EQ(Narrow(read.userTag), "tag");

  // All six low bits together select every field at once.
  product.m_criteria = 0x3F;  // 0x08 means nothing
  read = tq_qor::ToQorScanExclusion(product, true);
  EXPECT_FALSE(read.enabled);
  EXPECT_EQ(Narrow(read.objectMask.objectPath), "c:\\path");
  EXPECT_EQ(Narrow(read.objectName), "name");
  EXPECT_EQ(Narrow(read.fileHash), "abcd");
  EXPECT_EQ(read.fileHashType, 2u);
  EXPECT_EQ(read.scopeMask, 7u);
  ASSERT_EQ(read.components.size(), 1u);

  // Each criterion alone gives its own field and no other, and that field alone writes back
  // only its own bit.
  for (const uint32_t criterion : {0x01u, 0x02u, 0x04u, 0x10u, 0x20u}) {
    SCOPED_TRACE(criterion);
    product.m_criteria = criterion;
    read = tq_qor::ToQorScanExclusion(product, false);
    EXPECT_EQ(Narrow(read.objectMask.objectPath), criterion == 0x01 ? "c:\\path" : "");
    EXPECT_EQ(Narrow(read.objectName), criterion == 0x02 ? "name" : "");
    EXPECT_EQ(read.components.size(), criterion == 0x04 ? 1u : 0u);
    EXPECT_EQ(Narrow(read.fileHash), criterion == 0x10 ? "abcd" : "");
    EXPECT_EQ(read.fileHashType, criterion == 0x10 ? 2u : 0u);
    EXPECT_EQ(read.scopeMask, criterion == 0x20 ? 7u : 0u);
    cExclusion written;
    // The write derives the criteria from which fields are non-empty, so a read that filled one
    // field writes back exactly that field's bit.
    tq_qor::ToTollenScanExclusion(read, false, written);
    EXPECT_EQ(written.m_criteria, criterion);
  }

  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* hash;
    uint32_t hashType;
    uint32_t scope;
    bool component;
    uint32_t criteria;
  };
  // Worked criteria: a path alone gives 0x01, a hash gives 0x10, and name, scope 4 and a component
  // give 0x02 | 0x20 | 0x04 = 0x26. The hash type 1 without a hash sets no bit, yet it is still
  // copied into m_hashType.
  for (const Case c : {Case{u"c:\\", u"", u"", 0, 0, false, 0x01}, Case{u"", u"", u"00ff", 2, 0, false, 0x10},
                       Case{u"", u"n", u"", 1, 4, true, 0x26}, Case{u"", u"", u"", 0, 0, false, 0}}) {
    Exclusions::ScanExclusionSettings in;
    in.enabled = true;
    in.objectMask.objectPath = c.path;
    in.objectName = c.name;
    in.fileHash = c.hash;
    in.fileHashType = c.hashType;
    in.scopeMask = c.scope;
    if (c.component) in.components.push_back(u"Fav");
    cExclusion out;
    tq_qor::ToTollenScanExclusion(in, false, out);
    EXPECT_EQ(out.m_criteria, c.criteria);
    EXPECT_EQ(out.m_hashType, c.hashType);
    EXPECT_EQ(out.m_enabled, 1u);
    // The record's own masks stay clear.
    EXPECT_FALSE(out.m_mandatoryMask.Test(0));
  }

  // Hash type 3 lies outside the hash type table, so the write fails a check whose message names
  // both enum types.
  Exclusions::ScanExclusionSettings bad;
  bad.fileHashType = 3;
  cExclusion out;
  ExpectCheckFailure([&] { tq_qor::ToTollenScanExclusion(bad, false, out); },
                     "enum_conversion", 62,
                     "Unsupported value \"3\" for conversion[enum "
                     "dremo_settings_compatibility::orvo::ExclusionsSettings::FileHashType -> enum "
                     "product::trusted_zone::Exclusion::HashType]");
}

// A single bit of a multi-bit mask reads as the whole switch, and the write sets every bit of that
// mask.
TEST_F(ExclusionRecords, TrustedApplicationFlagsReadAnyBitAndWriteTheWholeMask) {
  cTrustedApplication product;
  product.m_exclusionFlags = 0x10 | 0x4 | 0x400;
  product.m_processMatch = 2;
  // 0x10 lies in the behavior mask 0x30 and 0x400 in the AMSI mask 0xC00. Process match 2 selects
  // the file hash and not the path.
  Exclusions::TrustedApplicationSettings read = tq_qor::ToQorTrustedApplication(product, false);
  EXPECT_TRUE(read.excludeBehavior);
  EXPECT_TRUE(read.excludeAmsiScan);
  EXPECT_FALSE(read.excludeOpenFiles);
  EXPECT_TRUE(read.excludeNet.hosts.empty());  // 0x4 without hosts
  EXPECT_FALSE(read.useProcessFilePath);
  EXPECT_TRUE(read.useProcessFileHash);
  read.appId = 9;

  cTrustedApplication written;
  tq_qor::ToTollenTrustedApplication(read, false, written);
  // 0x4 is dropped on the write because the host list is empty; 0x10 and 0x400 come back widened
  // to their full masks.
  EXPECT_EQ(written.m_exclusionFlags, 0x30u | 0xC00u);
  EXPECT_EQ(written.m_processMatch, 2u);

  // Hosts add 0x4 and ports add 0x8. An empty address is still written, as an empty host string,
  // and it reads back with no octets.
  read.excludeNet.hosts.push_back(Address({10, 0, 0, 1}));
  read.excludeNet.hosts.push_back(IpAddress{});
  read.excludeNet.ports.push_back(443);
  // The force-disabled write stores m_enabled 0 although the settings record is enabled.
  tq_qor::ToTollenTrustedApplication(read, true, written);
  EXPECT_EQ(written.m_exclusionFlags, 0x30u | 0xC00u | 0x4u | 0x8u);
  EXPECT_EQ(written.m_enabled, 0u);
  ASSERT_EQ(written.m_hosts.count(), 2u);
  EXPECT_EQ(Narrow(tq_qor::ToQorString(written.m_hosts[0])), "10.0.0.1");
  EXPECT_TRUE(tq_qor::ToQorString(written.m_hosts[1]).empty());
  ASSERT_EQ(written.m_ports.count(), 1u);
  EXPECT_EQ(written.m_ports[0], 443u);

  const Exclusions::TrustedApplicationSettings back = tq_qor::ToQorTrustedApplication(written, false);
  ASSERT_EQ(back.excludeNet.hosts.size(), 2u);
  EXPECT_EQ(Octets(back.excludeNet.hosts[0]), (std::vector<uint8_t>{10, 0, 0, 1}));
  EXPECT_TRUE(back.excludeNet.hosts[1].octets.empty());
  EXPECT_EQ(back.excludeNet.ports.size(), 1u);

  // A host with three octets is neither IPv4 nor IPv6, so the write fails its octet-count check.
  read.excludeNet.hosts.push_back(Address({1, 2, 3}));
  ExpectCheckFailure([&] { tq_qor::ToTollenTrustedApplication(read, false, written); },
                     "converter_helpers", 106,
                     "Unexpected number of octets: 3!");
}

// Each switch alone writes exactly its own mask, and any bit of that mask alone reads back as
// that switch and no other.
TEST_F(ExclusionRecords, EachTrustedApplicationSwitchIsItsOwnMask) {
  using T = Exclusions::TrustedApplicationSettings;
  // Each row pairs a switch accessor with the mask that switch writes. The behavior and AMSI
  // switches own two bits each.
  const struct {
    const char* name;
    qor::bool_t& (*of)(T&);
    uint32_t mask;
  } rows[] = {
      {"excludeOpenFiles", [](T& t) -> qor::bool_t& { return t.excludeOpenFiles; }, 0x1},
      {"excludeBehavior", [](T& t) -> qor::bool_t& { return t.excludeBehavior; }, 0x30},
      {"excludeXDRTelemetry", [](T& t) -> qor::bool_t& { return t.excludeXDRTelemetry; }, 0x8000},
      {"excludeHipsNoInherit", [](T& t) -> qor::bool_t& { return t.excludeHipsNoInherit; }, 0x100},
      {"excludeChildsBehavior", [](T& t) -> qor::bool_t& { return t.excludeChildsBehavior; }, 0x40},
      {"excludeChildsBehaviorRecursive", [](T& t) -> qor::bool_t& { return t.excludeChildsBehaviorRecursive; }, 0x200},
      {"excludeSelfProt", [](T& t) -> qor::bool_t& { return t.excludeSelfProt; }, 0x80},
      {"excludeAmsiScan", [](T& t) -> qor::bool_t& { return t.excludeAmsiScan; }, 0xC00},
      {"excludeNet.enabled", [](T& t) -> qor::bool_t& { return t.excludeNet.enabled; }, 0x2},
      {"excludeConsoleInputMonitoring", [](T& t) -> qor::bool_t& { return t.excludeConsoleInputMonitoring; }, 0x1000},
      {"excludeFileIntegrityMonitoring", [](T& t) -> qor::bool_t& { return t.excludeFileIntegrityMonitoring; }, 0x2000},
      {"excludeRegistryIntegrityMonitoring",
       [](T& t) -> qor::bool_t& { return t.excludeRegistryIntegrityMonitoring; }, 0x4000},
      {"excludeProcessMemory", [](T& t) -> qor::bool_t& { return t.excludeProcessMemory; }, 0x20000},
      {"excludeApplicationLaunchControl", [](T& t) -> qor::bool_t& { return t.excludeApplicationLaunchControl; },
       0x10000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    T application;
    // Only the current row's switch is on; every other switch is explicitly off.
    for (const auto& other : rows) other.of(application) = &other == &row;
    cTrustedApplication written;
    tq_qor::ToTollenTrustedApplication(application, false, written);
    EXPECT_EQ(written.m_exclusionFlags, row.mask);

    // Walks all 32 bit positions; the shift leaves zero after the top bit, which ends the loop.
    // For the behavior mask 0x30, 0x10 and 0x20 are each read alone.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
      if ((row.mask & bit) == 0) continue;
      SCOPED_TRACE(bit);
      cTrustedApplication product;
      product.m_exclusionFlags = bit;
      T read = tq_qor::ToQorTrustedApplication(product, false);
      for (const auto& other : rows) EXPECT_EQ(other.of(read), &other == &row) << other.name;
    }
  }
}

// The parser strips a port, square brackets and a zone index. A host name yields no octets and
// formats as empty text. zoneIPv6 stays empty even when the text carries %4.
TEST_F(ExclusionRecords, HostAddressTexts) {
  struct Case {
    const char16_t* text;
    std::vector<uint8_t> octets;
    const char* written;
  };
  const std::vector<uint8_t> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const Case& c : {Case{u"192.168.1.20", {192, 168, 1, 20}, "192.168.1.20"},
                        Case{u"2001:db8::1", v6, "2001:db8::1"}, Case{u"2001:db8::1%4", v6, "2001:db8::1"},
                        Case{u"[2001:db8::1%4]:80", v6, "2001:db8::1"}, Case{u"host.example", {}, ""},
                        Case{u"1.2.3.4:8080", {1, 2, 3, 4}, "1.2.3.4"}, Case{u"", {}, ""}}) {
    SCOPED_TRACE(Narrow(qor::string16_t(c.text)));
    const IpAddress parsed = tq_qor::ParseHostAddress(c.text);
    EXPECT_EQ(Octets(parsed), c.octets);
    EXPECT_TRUE(parsed.zoneIPv6.empty());
    EXPECT_EQ(Narrow(tq_qor::FormatHostAddress(parsed)), c.written);
  }
  // Makes WSAAddressToStringW fail, so formatting yields empty text instead of an address.
  hostenv::win32::fail_calls("WSAAddressToStringW", 10022);
  EXPECT_TRUE(tq_qor::FormatHostAddress(Address({1, 2, 3, 4})).empty());
  // Later tests need the real call again, so the injected failure must be cleared here.
  hostenv::win32::reset_calls();
}

// Writes each record into a product record without forcing it disabled, installs the list in the
// settings holder that the context wraps, and reads it back with the given forceDisabled. Any
// dropping of duplicates is therefore done by the read alone.
template <typename Record, typename Product, typename Convert>
std::vector<Record> ReadList(std::initializer_list<Record> records, bool forceDisabled, Convert convert) {
  cTrustedZoneTaskSettings holder;
  tq_qor::StructContext<cTrustedZoneTaskSettings> context(holder);
  cVector<Product> products;
  for (const Record& record : records) convert(record, false, *products.append());
  // Chooses the scan exclusion list or the trusted application list from Product at compile time,
  // so one helper serves both record kinds.
  auto& member = [&]() -> cVector<Product>& {
    if constexpr (std::is_same_v<Product, cExclusion>)
      return holder.m_scanExclusions;
    else
      return holder.m_trustedApps;
  }();
  member = std::move(products);
  PolicyValue<qor::types::vector_t<Record>> out;
  if constexpr (std::is_same_v<Product, cExclusion>)
    dremo_settings_compatibility::ReadExclusionPolicyList(out, context.Field(member), forceDisabled,
                                                          tq_qor::ToQorScanExclusion);
  else
    dremo_settings_compatibility::ReadExclusionPolicyList(out, context.Field(member), forceDisabled,
                                                          tq_qor::ToQorTrustedApplication);
  // Copies the read values out, since the policy value wraps them with its flags.
  return {out.QXPOLV_Val.begin(), out.QXPOLV_Val.end()};
}

// excludeProcessMemory does not enter the identity hash, so first and memory count as one record
// when written and again when read.
TEST_F(ExclusionRecords, DuplicatesAreDroppedByIdentityInBothDirections) {
  Exclusions::TrustedApplicationSettings first;
  first.filePath = u"a.exe";
  Exclusions::TrustedApplicationSettings memory = first;
  memory.excludeProcessMemory = true;
  EXPECT_EQ(Exclusions::hash_value(first), Exclusions::hash_value(memory));

  cTrustedZoneTaskSettings zone;
  tq_qor::StructContext<cTrustedZoneTaskSettings> context(zone);
  // The two flags after the list are stored with the written member, as the flag check below
  // expects.
  PolicyValue<qor::types::vector_t<Exclusions::TrustedApplicationSettings>> list{{first, memory}, true, false};
  dremo_settings_compatibility::WriteExclusionPolicyList(context.Field(zone.m_trustedApps), list, false,
                                                         tq_qor::ToTollenTrustedApplication, {"test", 1});
  ASSERT_EQ(zone.m_trustedApps.count(), 1u);
  ExpectMemberFlags(zone, zone.m_trustedApps, {true, false});
  // The product side: the two records read back as one.
  tq_qor::ToTollenTrustedApplication(memory, false, *zone.m_trustedApps.append());
  PolicyValue<qor::types::vector_t<Exclusions::TrustedApplicationSettings>> read;
  dremo_settings_compatibility::ReadExclusionPolicyList(read, context.Field(zone.m_trustedApps), false,
                                                        tq_qor::ToQorTrustedApplication);
  EXPECT_EQ(read.QXPOLV_Val.size(), 1u);
  EXPECT_TRUE(read.QXPOLV_Mnd);

  // Two local exclusions that differ only in `enabled`, read force-disabled.
  Exclusions::ScanExclusionSettings on;
  on.objectMask.objectPath = u"c:\\x";
  on.enabled = true;
  Exclusions::ScanExclusionSettings off = on;
  off.enabled = false;
  // Forcing both records disabled makes them identical, so one is dropped. Without forcing they
  // differ in enabled, which is part of the identity, and both stay.
  EXPECT_EQ((ReadList<Exclusions::ScanExclusionSettings, cExclusion>({on, off}, true, tq_qor::ToTollenScanExclusion)
                 .size()),
            1u);
  EXPECT_EQ((ReadList<Exclusions::ScanExclusionSettings, cExclusion>({on, off}, false, tq_qor::ToTollenScanExclusion)
                 .size()),
            2u);
}

// Seen answers false for a key it has not held yet and true for a repeat. Two different keys under
// one forced hash both answer false, so the set compares keys and not just hashes.
TEST_F(ExclusionRecords, RecordsThatShareAHashButDifferStayApart) {
  Exclusions::ExclusionGroup a;
  a.name = u"a";
  Exclusions::ExclusionGroup b;
  b.name = u"b";
  dremo_settings_compatibility::detail::IdentitySet seen;
  constexpr uint32_t injected = 0x1234;
  EXPECT_FALSE(seen.Seen(injected, dremo_settings_compatibility::detail::MakeIdentityKey(a)));
  EXPECT_FALSE(seen.Seen(injected, dremo_settings_compatibility::detail::MakeIdentityKey(b)));
  EXPECT_TRUE(seen.Seen(injected, dremo_settings_compatibility::detail::MakeIdentityKey(a)));

  // A name and id split differently are different groups.
  Exclusions::ExclusionGroup ab;
  ab.name = u"ab";
  Exclusions::ExclusionGroup split;
  split.name = u"a";
  split.id = u"b";
  EXPECT_NE(dremo_settings_compatibility::detail::MakeIdentityKey(ab),
            dremo_settings_compatibility::detail::MakeIdentityKey(split));
}

TEST_F(ExclusionRecords, IdentityHashFollowsTheBoostCombine) {
  // hash_combine(0, 1) for 32 bits, worked by hand from the mix function.
  Exclusions::ExclusionGroup group;
  group.name = u"\x0001";
  // The expected value repeats the mix by hand on 0x9E3779B9 + 1. hash_value of this one-character
  // group must equal a single combine of 1 into a zero seed.
  uint32_t x = 0x9E3779B9u + 1u;
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  EXPECT_EQ(Exclusions::hash_value(group), x);
}

// Byte ranges (host octets, the image hash) enter as Boost 1.81's hash_range takes bytes: four
// at a time as a little-endian word, then the rest with a byte 1 after it. The expected values
// were worked out by hand from that rule and the mix function, over this record's fields in
// their order: enabled 1, "a", the ten switches 1 and nine 0, the host's words 0x0100A8C0 and
// 0x00000001, 0, 0, 0, the hash type 2, then the image hash.
TEST_F(ExclusionRecords, ByteRangesEnterTheIdentityHashFourBytesAtATime) {
  Exclusions::TrustedApplicationSettings record;
  record.enabled = true;
  record.filePath = u"a";
  record.excludeOpenFiles = true;
  // Every remaining switch is set off explicitly, so the hashed sequence is exactly the one listed
  // above.
  for (qor::bool_t* off :
       {&record.excludeBehavior, &record.excludeXDRTelemetry, &record.excludeHipsNoInherit,
        &record.excludeChildsBehavior, &record.excludeChildsBehaviorRecursive, &record.excludeSelfProt,
        &record.excludeAmsiScan, &record.excludeNet.enabled, &record.excludeNet.encryptedTrafficOnly,
        &record.excludeConsoleInputMonitoring, &record.excludeFileIntegrityMonitoring,
        &record.excludeRegistryIntegrityMonitoring})
    *off = false;
  record.excludeNet.hosts.push_back(Address({192, 168, 0, 1}));
  // Comment and tag are set to empty text so that they add fixed values to the hash.
  record.comment = u"";
  record.userTag = u"";
  record.imageHashType = 2;
  const struct {
    std::vector<uint8_t> image;
    uint32_t hash;
  } cases[] = {
      {{}, 0xE92B4E0Cu},                      // word 0x00000001
      {{0xAB}, 0xA6887842u},                  // word 0x000001AB
      {{1, 2, 3, 4}, 0x92B0DACEu},            // words 0x04030201, 0x00000001
      {{1, 2, 3, 4, 5, 6, 7}, 0x66F8C5EEu},  // words 0x04030201, 0x01070605
      {{0}, 0x26088EFBu},                     // word 0x00000100
      {{0, 0}, 0x700CC5CBu},                  // word 0x00010000
  };
  // {0} and {0, 0} differ only in length; the byte 1 after the range keeps their words, and so
  // their hashes, apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.image));
    // Each case starts from an empty image hash, so bytes from the previous case do not carry
    // over.
    record.imageHash.clear();
    record.imageHash.append(c.image.begin(), c.image.end());
    EXPECT_EQ(Exclusions::hash_value(record), c.hash);
  }
}

TEST_F(ExclusionRecords, GroupFilterFoldsCaseAndEmptiesWithoutRecords) {
  // The filter folds case; the test runs under a fixed UTF-8 locale so that it compares the same
  // way on any machine.
  scoped_locale locale("C.UTF-8");
  cVector<cExclusionGroup> groups;
  for (const char16_t* id : {u"ALPHA", u"beta", u"Gamma"}) {
    cExclusionGroup* group = groups.append();
    group->m_id = id;
    group->m_name = id;
  }
  cVector<cExclusion> records;
  records.append()->m_userTag = u"alpha";
  records.append()->m_userTag = u"gammA";
  records.append()->m_userTag = u"alph";
  // A group is kept only when some record's user tag equals its id ignoring case. "alpha" keeps
  // ALPHA and "gammA" keeps Gamma. "alph" matches nothing, and beta is never referenced. The kept
  // groups stay in their order.
  dremo_settings_compatibility::FilterReferencedGroups(records, groups, {"test", 1});
  ASSERT_EQ(groups.count(), 2u);
  EXPECT_EQ(Narrow(groups[0].m_id), "ALPHA");
  EXPECT_EQ(Narrow(groups[1].m_id), "Gamma");

  cVector<cTrustedApplication> none;
  // With no records at all, no group is referenced, so every group is removed.
  dremo_settings_compatibility::FilterReferencedGroups(none, groups, {"test", 1});
  EXPECT_TRUE(groups.empty());
}

}  // namespace
