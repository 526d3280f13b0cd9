/*
 * Tests the IP text helpers. `ParseIpV4Text` accepts dotted, single-number and partial IPv4 forms
 * in three bases. `ParseIpV6Text` fills a 16-byte address and a zone. The formatters write text
 * back and return the length they need. `ParseIpAddressWithMask` and the `ToText` methods build on
 * these for address structures with a prefix length. `GroupsOf` and `Format` convert between the
 * byte order of the 16-byte array and the eight groups the tables list.
 */
#include "components/compatibility_layer/tollen/ip_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "product_test_structures.h"

namespace {

std::string V4(uint32_t value) {
  char text[16];
  tq::FormatIpV4Text(value, text, sizeof text);
  return text;
}

TEST(IpV4Text, PartsOfEachBaseAndThePartialForms) {
  const struct {
    const char* text;
    bool partial;
    bool accepted;
    uint32_t value;
  } rows[] = {
      {"10.1.2.3", false, true, 0x0A010203},
      {"012.0x1.2.3", false, true, 0x0A010203},
      {"3232235777", false, true, 0xC0A80101},
      {"0xC0A80101", false, true, 0xC0A80101},
      {"0", false, true, 0},
      {"10.1.2", false, false, 0},
      {"10.1.2", true, true, 0x0A010200},
      {"172.16", true, true, 0xAC100000},
      {"10", true, true, 0x0A000000},
      {"10.1.0x2", true, false, 0},
      {"10.1.2.256", false, false, 0},
      {"256.1.2.3", false, false, 0},
      {"1.2.3.4.5", false, false, 0},
      {"1..2.3", false, false, 0},
      {"1.2.3.", false, false, 0},
      {" 1.2.3.4", false, false, 0},
      {"-1", false, false, 0},
      {"08", false, false, 0},
      {"0x", false, false, 0},
      {"", false, false, 0},
      // A number beyond 32 bits fails instead of wrapping into another address.
      {"4294967296", false, false, 0},
      {"4294967297", false, false, 0},
      {"0x100000000", false, false, 0},
      {"4294967295", false, true, 0xFFFFFFFF},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    uint32_t value = 0;
    ASSERT_EQ(tq::ParseIpV4Text(row.text, value, row.partial), row.accepted);
    if (row.accepted) {
      EXPECT_EQ(value, row.value);
    }
  }
  EXPECT_EQ(V4(0xC0A80001), "192.168.0.1");
  EXPECT_EQ(V4(0), "0.0.0.0");
}

// Bytes are stored with the first group last: group k takes its high byte from address[15 - 2k]
// and its low byte from address[14 - 2k]. For example, the group 0xfe80 sits in bytes 15 (0xfe)
// and 14 (0x80).
std::vector<uint32_t> GroupsOf(const uint8_t (&address)[16]) {
  std::vector<uint32_t> groups;
  for (int k = 0; k < 16; k += 2) groups.push_back((uint32_t{address[15 - k]} << 8) | address[14 - k]);
  return groups;
}

// Does the inverse of `GroupsOf`, then formats the bytes. The returned length counts the
// terminator, hence the + 1.
std::string Format(const std::vector<uint32_t>& groups) {
  uint8_t address[16] = {};
  for (uint32_t i = 0; i < 8; ++i) {
    address[15 - 2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    address[14 - 2 * i] = static_cast<uint8_t>(groups[i]);
  }
  char text[64];
  const uint32_t answered = tq::FormatIpV6Text(address, text, sizeof text);
  EXPECT_EQ(answered, std::string(text).size() + 1);
  return text;
}

TEST(IpV6Text, GroupsCompressionTailsAndZones) {
  const struct {
    const char* text;
    bool accepted;
    std::vector<uint32_t> groups;
    std::string zone;
  } rows[] = {
      {"1:2:3:4:5:6:7:8", true, {1, 2, 3, 4, 5, 6, 7, 8}, ""},
      {"::", true, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"::1", true, {0, 0, 0, 0, 0, 0, 0, 1}, ""},
      {"1::", true, {1, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"fe80::1%eth0", true, {0xfe80, 0, 0, 0, 0, 0, 0, 1}, "eth0"},
      {"FE80::ABcd", true, {0xfe80, 0, 0, 0, 0, 0, 0, 0xabcd}, ""},
      {"::ffff:10.0.0.1", true, {0, 0, 0, 0, 0, 0xffff, 0x0a00, 0x0001}, ""},
      {"1:2:3:4:5:6:7.8.9.10", true, {1, 2, 3, 4, 5, 6, 0x0708, 0x090a}, ""},
      {"::123456789012345", false, {}, ""},
      {"::1%123456789012345", true, {0, 0, 0, 0, 0, 0, 0, 1}, "123456789012345"},
      {"::1%1234567890123456", false, {}, ""},
      {"::1%", false, {}, ""},
      {"1:2:3:4:5:6:7:8:9", false, {}, ""},
      {"1::2::3", false, {}, ""},
      {"12345::1", false, {}, ""},
      {":1:2:3:4:5:6:7", false, {}, ""},
      {"1:2:3:4:5:6:7:", false, {}, ""},
      {":::", false, {}, ""},
      {"1:2:3:4:5:6:7", false, {}, ""},
      {"1:2:3:4:5:6:7::8", false, {}, ""},
      {"1:2:3:4:5:a.1.2.3", false, {}, ""},
      {"1:2:3:4:5:6:1.2.3.256", false, {}, ""},
      {"1:2:3:4:5:6:1.2.3", false, {}, ""},
      {"1:2:3:4:5:1.2.3.4", false, {}, ""},
      {"g::1", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    uint8_t address[16];
    char zone[16];
    ASSERT_EQ(tq::ParseIpV6Text(row.text, address, zone), row.accepted);
    if (!row.accepted) continue;
    EXPECT_EQ(GroupsOf(address), row.groups);
    EXPECT_EQ(std::string(zone), row.zone);
  }
}

TEST(IpV6Text, WritesTheFirstLongestZeroRunAndDottedTails) {
  // The longest zero run is compressed, and the first wins a tie. In {1,0,0,2,0,0,3,0} both runs
  // have length 2, so the first is compressed. A single zero group is never compressed.
  EXPECT_EQ(Format({1, 0, 0, 2, 0, 0, 0, 0}), "1:0:0:2::");
  EXPECT_EQ(Format({1, 0, 0, 2, 0, 0, 3, 0}), "1::2:0:0:3:0");
  EXPECT_EQ(Format({1, 0, 2, 0, 3, 0, 4, 0}), "1:0:2:0:3:0:4:0");
  // A dotted tail appears here, but {0,...,0,1} still writes "::1", as the last line shows.
  EXPECT_EQ(Format({0, 0, 0, 0, 0, 0, 1, 0}), "::0.1.0.0");
  EXPECT_EQ(Format({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0001}), "::ffff:192.168.0.1");
  EXPECT_EQ(Format({0, 0, 0, 0, 0, 0, 0x0a00, 0x0001}), "::10.0.0.1");
  EXPECT_EQ(Format({0xfe80, 0, 0, 0, 0, 0x5efe, 0x0a00, 0x0001}), "fe80::5efe:10.0.0.1");
  EXPECT_EQ(Format({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1");
  EXPECT_EQ(Format({0, 0, 0, 0, 0, 0, 0, 0}), "::");
  EXPECT_EQ(Format({0, 0, 0, 0, 0, 0, 0, 1}), "::1");
}

TEST(IpText, FormattingStaysInsideItsBuffer) {
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  // The return is the full need, 11 characters plus the terminator = 12. Only "192" and its
  // terminator fit in the 4 bytes given, and byte 4 stays untouched.
  EXPECT_EQ(tq::FormatIpV4Text(0xC0A80001, small, 4), 12u);
  EXPECT_EQ(std::string(small), "192");
  EXPECT_EQ(small[4], 'x');
  // A null buffer of size 0 only reports the needed length.
  EXPECT_EQ(tq::FormatIpV4Text(0xC0A80001, nullptr, 0), 12u);
}

}  // namespace

namespace {

// Converts the object's text to an 8-bit string for comparison with the tables.
std::string Narrow(const cStringObj& text) {
  const qor::string8_t narrow = text.ToString8();
  return std::string(narrow.data(), narrow.size());
}

class AddressTexts : public ProductStructuresTest {};

// A missing prefix means the full length, 32 or 128. A partial IPv4 address is allowed only with a
// prefix: "10.1.2/24" gives 10.1.2.0. An empty part or a prefix beyond the version's length fails.
// So does 4294967304, which would wrap to 8 if cut to 32 bits.
TEST_F(AddressTexts, AddressesWithAndWithoutPrefix) {
  const struct {
    const char* text;
    bool accepted;
    uint32_t version;
    std::string address;
    uint32_t mask;
  } rows[] = {
      {"10.1.2.3", true, 4, "10.1.2.3", 32},
      {"10.1.2/24", true, 4, "10.1.2.0", 24},
      {"10.1.2", false, 0, "", 0},
      {"10.1.2.3/33", false, 0, "", 0},
      {"fe80::1%eth0/64", true, 6, "fe80::1%eth0", 64},
      {"::1", true, 6, "::1", 128},
      {"/8", false, 0, "", 0},
      {"10.0.0.0/", false, 0, "", 0},
      {"10.0.0.0/4294967304", false, 0, "", 0},
      {"10.0.0.0/x", false, 0, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    cIpAddressWithMaskStruct target;
    // The sentinel 99 shows that a failed parse leaves the target untouched.
    target.m_mask = 99;
    ASSERT_EQ(tq::ParseIpAddressWithMask(cStringObj(row.text), target), row.accepted);
    if (!row.accepted) {
      EXPECT_EQ(target.m_mask, 99u) << "the target stays untouched";
      continue;
    }
    EXPECT_EQ(target.m_version, row.version);
    EXPECT_EQ(target.m_mask, row.mask);
    cStringObj text;
    // `IpAddressToString` writes the address with its zone but no mask. `ToText` appends "/" and
    // the mask.
    tq::IpAddressToString(target, text);
    EXPECT_EQ(Narrow(text), row.address);
    target.ToText(text);
    EXPECT_EQ(Narrow(text), row.address + "/" + std::to_string(row.mask));
  }
  cIpAddressStruct plain;
  // The plain parser rejects the partial form even though the prefix parser above accepts it.
  EXPECT_FALSE(tq::ParseIpAddress(cStringObj("10.1.2"), plain));
  EXPECT_TRUE(tq::ParseIpAddress(cStringObj("fe80::1%eth0"), plain));
  EXPECT_EQ(plain.m_version, 6u);
  // The zone text is accepted, but the test expects the numeric scope to stay 0.
  EXPECT_EQ(plain.m_ipv6.m_scope, 0u);

  cIpAddressWithMaskStruct empty;
  cStringObj text;
  empty.ToText(text);
  EXPECT_EQ(Narrow(text), "");
  empty.m_mask = 8;
  // An empty address with a mask writes only the mask part.
  empty.ToText(text);
  EXPECT_EQ(Narrow(text), "/8");
}

}  // namespace
