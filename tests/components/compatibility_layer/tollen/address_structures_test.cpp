/*
 * Checks the IP address structures: their defaults, the IPv4 constructor, copying every member,
 * assigning a plain address into a masked one, rebuilding the zone text from the scope on certain
 * events, and address vectors under allocation failure. All tests use the TollenTest fixture and
 * its Text helper to read string objects.
 */
#include "tollen_fixture.h"

namespace {

using AddressStructures = TollenTest;

TEST_F(AddressStructures, BuildTheirDefaultsAndIpv4Form) {
  const cIpAddressStruct none;
  EXPECT_EQ(none.m_version, 0u);
  EXPECT_EQ(none.m_ipv4, 0u);
  EXPECT_EQ(none.m_ipv6.m_scope, 0u);
  // The zone starts as an imported empty text, so it owns a buffer.
  EXPECT_NE(none.m_ipv6.m_zone.m_data, nullptr);
  EXPECT_TRUE(none.m_ipv6.m_zone.empty());

  // Building from an integer sets version 4 and stores the integer unchanged as ipv4.
  const cIpAddressStruct v4(0x0A000001);
  EXPECT_EQ(v4.m_version, 4u);
  EXPECT_EQ(v4.m_ipv4, 0x0A000001u);
}

TEST_F(AddressStructures, CopyAllAddressMembers) {
  cIpAddressStruct source(7);
  source.m_ipv6.m_address[15] = 0xAB;
  source.m_ipv6.m_scope = 3;
  ASSERT_EQ(source.m_ipv6.m_zone.assign(u"eth0", tollen::code_pages::utf16), 0);
  const cIpAddressStruct copy(source);
  EXPECT_EQ(copy.m_version, 4u);
  EXPECT_EQ(copy.m_ipv4, 7u);
  EXPECT_EQ(copy.m_ipv6.m_address[15], 0xAB);
  EXPECT_EQ(copy.m_ipv6.m_scope, 3u);
  EXPECT_EQ(Text(copy.m_ipv6.m_zone), u"eth0");
}

TEST_F(AddressStructures, MaskedAddressTakesTheAddressPartOfAPlainOne) {
  const cIpAddressStruct plain(9);
  cIpAddressWithMaskStruct masked;
  masked.m_mask = 24;
  // AssignChecked copies only the address part, so the mask set beforehand stays 24.
  EXPECT_EQ(masked.AssignChecked(&plain, false, false), 0);
  EXPECT_EQ(masked.m_ipv4, 9u);
  EXPECT_EQ(masked.m_mask, 24);
  EXPECT_TRUE(masked.IsBasedOn(cIpAddressStruct::ser_id));
}

TEST_F(AddressStructures, ZoneIsRewrittenFromTheScopeOnItsEvents) {
  cIpV6Address address;
  address.m_scope = 12;
  // Notify with 7 and NotifyCompleted with 3 leave the zone empty. Notify with 3 and
  // NotifyCompleted with 7 write the scope in decimal, and the largest uint32 value shows it is
  // written unsigned.
  address.Notify(nullptr, 7);
  address.NotifyCompleted(nullptr, 3);
  EXPECT_TRUE(address.m_zone.empty());
  address.Notify(nullptr, 3);
  EXPECT_EQ(Text(address.m_zone), u"12");
  address.m_scope = 4294967295u;
  address.NotifyCompleted(nullptr, 7);
  EXPECT_EQ(Text(address.m_zone), u"4294967295");
}

TEST_F(AddressStructures, AddressListsGrowOrYieldNull) {
  cVector<cIpAddressStruct> list;
  // Three appends leave room for six, as the next check shows; resizing to six then fills that
  // room, so the following append must allocate.
  for (int i = 0; i < 3; ++i) ASSERT_NE(list.append(), nullptr);
  list[2].m_ipv4 = 5;
  EXPECT_EQ(list.capacity_count(), 6u);
  ASSERT_EQ(list.resize(6), 0);
  // Makes the next heap allocation fail; append then returns null, and the count and existing
  // elements stay as they were.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(list.append(), nullptr);
  EXPECT_EQ(list.count(), 6u);
  EXPECT_EQ(list[2].m_ipv4, 5u);
}

}  // namespace
