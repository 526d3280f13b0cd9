/*
 * Checks the conversions between the framework's IpAddress, a list of octets in network order with
 * an optional IPv6 zone, and the product's address structures. Also covers the helpers that turn
 * IPv4 and IPv6 numbers, and the isolation address, into octets. Every case is converted back and
 * compared. Wrong octet counts and unknown versions fail checks whose file, line and message
 * FailureOf compares.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "components/compatibility_layer/converter_helpers.h"
#include "converters/common_conversion.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"

namespace {

using dremo_settings_compatibility::orvo::IpAddress;
using dremo_settings_compatibility::orvo::IpAddressWithMask;

// Copies the listed bytes into a blob in the order given.
qor::blob_t Octets(std::vector<uint8_t> bytes) {
  qor::blob_t octets;
  octets.append(bytes.begin(), bytes.end());
  return octets;
}

// Copies a cStringObj's UTF-16 characters by length, so the comparison does not depend on a
// terminator.
std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

// Runs the call expecting a check failure at the given file and line, and returns its message for
// the caller to compare. If nothing is thrown it records a failure and returns an empty text.
template <typename Call>
std::u16string FailureOf(Call&& call, const char* file, int32_t line) {
  try {
    call();
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), file);
    EXPECT_EQ(e.line(), line);
    return std::u16string(e.message().data(), e.message().size());
  }
  ADD_FAILURE() << "no exception";
  return {};
}

TEST(Octets, FollowNetworkOrderBothWays) {
  // The most significant byte comes first: 0xC0A80001 gives 192, 168, 0, 1.
  const qor::blob_t v4 = tq_qor::IpV4ToOctets(0xC0A80001);
  EXPECT_EQ(v4, Octets({192, 168, 0, 1}));
  EXPECT_EQ(tq_qor::OctetsToIpV4(v4), 0xC0A80001u);
  // The first argument is the low half and the second the high half; the high half supplies the
  // first eight octets.
  const qor::blob_t v6 = tq_qor::IpV6ToOctets(0x0000000000000001ull, 0xfe80000000000000ull);
  EXPECT_EQ(v6, Octets({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  const tq_qor::IpV6Halves halves = tq_qor::OctetsToIpV6(v6);
  EXPECT_EQ(halves.low, 1u);
  EXPECT_EQ(halves.high, 0xfe80000000000000ull);
  // IPv4 needs exactly four octets and IPv6 exactly sixteen.
  FailureOf([] { tq_qor::OctetsToIpV4(Octets({1, 2, 3})); }, "converter_helpers", 26);
  FailureOf([] { tq_qor::OctetsToIpV6(Octets({1, 2, 3, 4})); }, "converter_helpers", 45);
}

using AddressConversion = ProductStructuresTest;

TEST_F(AddressConversion, ProductAddressesTravelBothWaysWithTheirZone) {
  IpAddress none;
  // An address with no octets maps to version 0, and back to no octets and no zone.
  const cIpAddressStruct product = tq_qor::ToTollenIpAddress(none);
  EXPECT_EQ(product.m_version, 0u);
  IpAddress back = tq_qor::ToQorIpAddress(product);
  EXPECT_TRUE(back.octets.empty());
  EXPECT_TRUE(back.zoneIPv6.empty());

  IpAddress v4;
  v4.octets = Octets({10, 1, 2, 3});
  const cIpAddressStruct product4 = tq_qor::ToTollenIpAddress(v4);
  EXPECT_EQ(product4.m_version, 4u);
  EXPECT_EQ(product4.m_ipv4, 0x0A010203u);
  EXPECT_EQ(tq_qor::ToQorIpAddress(product4).octets, v4.octets);

  IpAddress v6;
  v6.octets = Octets({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34});
  v6.zoneIPv6 = qor::string16_t(u"eth0");
  const cIpAddressStruct product6 = tq_qor::ToTollenIpAddress(v6);
  EXPECT_EQ(product6.m_version, 6u);
  // The product keeps the IPv6 bytes in reverse order, so index 15 holds the first octet. The zone
  // text travels unchanged and the scope stays 0.
  EXPECT_EQ(product6.m_ipv6.m_address[0], 0x34) << "octet 15 is the lowest byte";
  EXPECT_EQ(product6.m_ipv6.m_address[15], 0xfe);
  EXPECT_EQ(product6.m_ipv6.m_scope, 0u);
  EXPECT_EQ(Text(product6.m_ipv6.m_zone), u"eth0");
  back = tq_qor::ToQorIpAddress(product6);
  EXPECT_EQ(back.octets, v6.octets);
  EXPECT_EQ(back.zoneIPv6, u"eth0");

  IpAddressWithMask masked;
  masked.octets = Octets({172, 16, 0, 0});
  masked.mask = 12;
  const cIpAddressWithMaskStruct product_masked = tq_qor::ToTollenIpAddressWithMask(masked);
  EXPECT_EQ(product_masked.m_ipv4, 0xAC100000u);
  EXPECT_EQ(product_masked.m_mask, 12u);
  const IpAddressWithMask masked_back = tq_qor::ToQorIpAddressWithMask(product_masked);
  EXPECT_EQ(masked_back.octets, masked.octets);
  EXPECT_EQ(masked_back.mask, 12u);
}

TEST_F(AddressConversion, OtherVersionsAndOctetCountsFailWithTheirTexts) {
  IpAddress six;
  six.octets = Octets({1, 2, 3, 4, 5, 6});
  // Six octets are neither IPv4 nor IPv6.
  EXPECT_EQ(FailureOf([&] { tq_qor::ToTollenIpAddress(six); }, "common_conversion", 90),
            u" Unexpected number of octets : 6!");
  cIpAddressStruct unknown;
  unknown.m_version = 5;
  EXPECT_EQ(FailureOf([&] { tq_qor::ToQorIpAddress(unknown); }, "common_conversion", 64), u" - 5!");
  // The settings read the whole version word, unlike the firewall statistics.
  unknown.m_version = 0x104;
  // 0x104 is 260, and its low byte is 4, so a check of that byte alone would take it for IPv4.
  EXPECT_EQ(FailureOf([&] { tq_qor::ToQorIpAddress(unknown); }, "common_conversion", 64), u" - 260!");
}

}  // namespace

namespace {

// Sets the version and copies the given bytes to the front of the address array.
cIsolationIpAddress Isolation(uint32_t version, std::vector<uint8_t> bytes) {
  cIsolationIpAddress address;
  address.m_version = version;
  std::copy(bytes.begin(), bytes.end(), address.m_address);
  return address;
}

TEST(IsolationAddress, KeepsLittleEndianWordsAndNetworkOrderOctets) {
  // The structure is sixteen address bytes followed by the 4-byte version at offset 16, 20 bytes
  // in all.
  static_assert(sizeof(cIsolationIpAddress) == 20 && offsetof(cIsolationIpAddress, m_version) == 16);
  struct Case {
    cIsolationIpAddress address;
    std::vector<uint8_t> octets;
  };
  const std::vector<uint8_t> ipv6{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                  0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
  const Case cases[] = {
      {Isolation(0, {}), {}},
      {Isolation(4, {0x04, 0x03, 0x02, 0x01}), {1, 2, 3, 4}},
      {Isolation(6, std::vector<uint8_t>(ipv6.rbegin(), ipv6.rend())), ipv6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.m_version);
    const qor::blob_t octets = dremo_settings_compatibility::IsolationAddressToOctets(c.address);
    EXPECT_EQ(std::vector<uint8_t>(octets.begin(), octets.end()), c.octets);
    const cIsolationIpAddress back = dremo_settings_compatibility::OctetsToIsolationAddress(Octets(c.octets));
    EXPECT_EQ(back.m_version, c.address.m_version);
    // The reverse conversion must restore the version and all sixteen address bytes.
    EXPECT_EQ(0, std::memcmp(back.m_address, c.address.m_address, sizeof back.m_address));

    // The target starts with stale octets and a zone; the conversion must replace the octets and
    // clear the zone.
    IpAddress target;
    target.octets = Octets({9, 9});
    target.zoneIPv6 = qor::string16_t(u"eth0");
    dremo_settings_compatibility::IsolationAddressToIpAddress(c.address, target);
    EXPECT_EQ(std::vector<uint8_t>(target.octets.begin(), target.octets.end()), c.octets);
    EXPECT_TRUE(target.zoneIPv6.empty());
  }
}

TEST(IsolationAddress, RefusesUnknownVersionsAndOctetCounts) {
  // Version 5 is refused with its number in the message.
  EXPECT_EQ(FailureOf([] { dremo_settings_compatibility::IsolationAddressToOctets(Isolation(5, {})); },
                      "converter_helpers", 91),
            u"Unknown ip type = 5");
  IpAddress target;
  target.octets = Octets({1, 2, 3, 4});
  FailureOf([&] { dremo_settings_compatibility::IsolationAddressToIpAddress(Isolation(7, {}), target); },
            "converter_helpers", 91);
  // The refused conversion leaves the target's octets as they were.
  EXPECT_EQ(target.octets.size(), 4u);
  // Three octets fit no version.
  EXPECT_EQ(FailureOf([] { dremo_settings_compatibility::OctetsToIsolationAddress(Octets({1, 2, 3})); },
                      "converter_helpers", 106),
            u"Unexpected number of octets: 3!");
}

}  // namespace
