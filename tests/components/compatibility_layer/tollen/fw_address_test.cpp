/*
 * Checks how `cFwAddress` reads text into one of four kinds and writes it back. The cases show
 * kind 3 for a range (two listed addresses), 1 for a masked address, 2 for a single address and 0
 * for a host name. `Read` and `Written` wrap `FromText` and `ToText`, so each case round-trips
 * through both. Further tests cover how reading resets earlier state, what a single address
 * writes, allocation failures while reading a range, and the defaults of related list elements.
 */
#include <string>

#include "tollen_fixture.h"

namespace {

using FirewallAddress = TollenTest;

// Writes the address to text through `ToText` and returns it as a UTF-16 string.
std::u16string Written(const cFwAddress& address) {
  cStringObj text;
  address.ToText(text);
  return Text(text);
}

// Parses the text into a new `cFwAddress` through `FromText`.
cFwAddress Read(const char16_t* text) {
  cFwAddress address;
  address.FromText(cStringObj(text));
  return address;
}

TEST_F(FirewallAddress, TextsReadAsRangeMaskedAddressOrHostName) {
  struct Case {
    const char16_t* text;
    uint32_t kind;
    uint32_t listed;  // addresses in the list
    uint32_t mask;
    const char16_t* written;
  };
  // Whitespace around the range separator is dropped, so the second case writes back like the
  // first. A plain address gains the full mask /32.
  const Case cases[] = {
      {u"10.0.0.1-10.0.0.9", 3, 2, 0, u"10.0.0.1-10.0.0.9"},
      {u" 10.0.0.1\t-\r\n10.0.0.9 ", 3, 2, 0, u"10.0.0.1-10.0.0.9"},
      {u"fe80::1-fe80::9", 3, 2, 0, u"fe80::1-fe80::9"},
      {u"10.0.0.0/8", 1, 0, 8, u"10.0.0.0/8"},
      {u"10.0.0.1", 1, 0, 32, u"10.0.0.1/32"},
      {u"10.0.0.1/32", 1, 0, 32, u"10.0.0.1/32"},
      {u"fe80::1%eth0/64", 1, 0, 64, u"fe80::1%eth0/64"},
      // A mask of 0 makes the address a single one.
      {u"0.0.0.0/0", 2, 0, 0, u"0.0.0.0"},
      // Not a range: one half empty, not an address, or several separators.
      {u"10.0.0.1-", 0, 0, 0, u"10.0.0.1-"},
      {u"10.0.0.1-host", 0, 0, 0, u"10.0.0.1-host"},
      {u"10.0.0.1-10.0.0.2-10.0.0.3", 0, 0, 0, u"10.0.0.1-10.0.0.2-10.0.0.3"},
      // Two separators, though an address with its zone and an address lie on either side of
      // the last: the whole text is one address whose zone runs to its end.
      {u"fe80::1%br-0-fe80::2", 1, 0, 128, u"fe80::1%br-0-fe80::2/128"},
      {u"example.com", 0, 0, 0, u"example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    const cFwAddress address = Read(c.text);
    EXPECT_EQ(address.GetKind(), c.kind);
    EXPECT_EQ(address.m_addressList.count(), c.listed);
    EXPECT_EQ(address.m_address.m_mask, c.mask);
    // The host name is filled exactly when the kind is 0.
    EXPECT_EQ(address.m_hostName.empty(), c.kind != 0);
    EXPECT_EQ(Written(address), c.written);
  }
}

TEST_F(FirewallAddress, ReadingResetsWhatTheStructureHeld) {
  cFwAddress address = Read(u"10.0.0.1-10.0.0.9");
  address.m_address.m_mask = 5;
  // Reading a host name clears the two listed addresses and the mask and version left over from
  // the range.
  address.FromText(cStringObj(u"name"));
  EXPECT_EQ(address.m_addressList.count(), 0u);
  EXPECT_EQ(address.m_address.m_mask, 0);
  EXPECT_EQ(address.m_address.m_version, 0u);
  // Its own host name as the text.
  address.FromText(address.m_hostName);
  EXPECT_EQ(Text(address.m_hostName), u"name");
}

TEST_F(FirewallAddress, SingleAddressWritesTheOnlyListedOneElseTheMaskedMember) {
  cFwAddress address;
  // A default address is already kind 2 and writes as empty text.
  EXPECT_EQ(address.GetKind(), 2u);
  EXPECT_EQ(Written(address), u"");
  address.m_address.m_version = 4;
  address.m_address.m_ipv4 = 0x0A000002;
  EXPECT_EQ(Written(address), u"10.0.0.2");
  // Once the list holds an address, that listed address is written instead of the `m_address`
  // member.
  ASSERT_EQ(address.m_addressList.push_back(cIpAddressStruct(0xC0A80001)), 0);
  EXPECT_EQ(Written(address), u"192.168.0.1");
}

TEST_F(FirewallAddress, ARangeThatCannotBeListedFailsWithoutLeaking) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    cFwAddress address;
    // Each of the first four allocations fails in turn. Any `bad_alloc` from `FromText` is
    // swallowed so the loop can go on to the next round.
    hostenv::win32::heap_fail_nth_allocation(n);
    try {
      address.FromText(cStringObj(u"10.0.0.1-10.0.0.9"));
    } catch (const std::bad_alloc&) {
    }
    hostenv::win32::heap_fail_nth_allocation(0);
  }
}

TEST_F(FirewallAddress, ListElementsStartAsTheProductMakesThem) {
  const cFirewallSettingsManagerRule rule;
  EXPECT_EQ(rule.m_enabled, 1u);
  EXPECT_EQ(rule.m_protocol, 6u);
  EXPECT_EQ(rule.m_isSystem, 0u);
  const cIdsAttackFilter filter;
  EXPECT_EQ(filter.m_attackId, 0xFFFFFFFFu);
  const cIdsExclude exclude;
  EXPECT_EQ(exclude.m_enableExclude, 1u);
  cVector<cIdsPortRange> ranges;
  // `append` default-constructs the new element, which spans ports 0 to 65535.
  const cIdsPortRange* range = ranges.append();
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->m_begin, 0);
  EXPECT_EQ(range->m_end, 65535);
}

}  // namespace
