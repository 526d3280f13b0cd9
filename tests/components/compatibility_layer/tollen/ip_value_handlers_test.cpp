/*
 * Checks the three tables of IP value handlers: the mixed table, which writes a kind byte before a
 * four- or sixteen-byte address, and the single-family tables for a bare IPv4 word and an IPv6
 * value. Each row of the main test makes a round trip through binary write and read, and through
 * text write and read on a RecordingSerializer, whose "value" member holds the text. Other tests
 * feed blobs that are too short or of an unknown kind, and texts that must not parse. The last
 * test checks that the four forwarding entries of all three tables reach the serializer, while
 * Unsupported answers 2 without calling it.
 */
#include "components/compatibility_layer/tollen/ip_value_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/compatibility_layer/tollen/vector.h"
#include "tollen_fixture.h"
#include "tollenhost/recording_serializer.h"

namespace {

using tq::IpValue;

// Result codes the handlers return; the tests compare them only for equality.
constexpr int32_t ok = 0;
constexpr int32_t unexpected_kind = static_cast<int32_t>(0x80000042u);
constexpr int32_t not_enough_data = static_cast<int32_t>(0x8000005Cu);
constexpr int32_t not_an_address = static_cast<int32_t>(0x8000004Bu);

// Copies a cVector blob into a std::vector so gtest can compare and print it.
std::vector<uint8_t> Bytes(const cVector<uint8_t>& blob) { return {blob.begin(), blob.end()}; }

// Groups in the order they are written, most significant first.
IpValue V6(std::initializer_list<uint16_t> groups) {
  IpValue value{};
  value.kind = 6;
  uint32_t index = 0;
  for (const uint16_t group : groups) {
    // Group g is bits 112 - 16 g to 127 - 16 g of the little-endian number.
    const uint32_t bit = 112 - 16 * index++;
    // Example: the first group has index 0 and bit 112, so it lands in words[3] shifted by 16; the
    // eighth has bit 0 and fills the low half of words[0].
    value.words[bit / 32] |= uint32_t{group} << (bit % 32);
  }
  return value;
}
// The address goes in words[0] with the other words zero and kind 4; the last field stays zero.
IpValue V4(uint32_t address) { return IpValue{{address, 0, 0, 0}, 4, 0}; }

class IpValueHandlers : public TollenTest {};

TEST_F(IpValueHandlers, ValuesBlobsAndTextsOfTheIpValue) {
  struct Row {
    const char* name;
    IpValue value;
    std::vector<uint8_t> blob;
    const char* text;
  };
  // Rows with an empty blob check only the blob's length. The v4 blob is the kind byte followed by
  // the address, least significant byte first. The row named first zero run shows the first run of
  // zeros shortened to :: even though a longer run follows it.
  const Row rows[] = {
      {"none", IpValue{}, {0}, ""},
      {"v4", V4(0x0A000001), {4, 0x01, 0x00, 0x00, 0x0A}, "10.0.0.1"},
      {"first zero run", V6({1, 0, 0, 2, 0, 0, 0, 3}), {}, "1::2:0:0:0:3"},
      {"all zero", V6({0, 0, 0, 0, 0, 0, 0, 0}), {}, "::"},
      {"mapped", V6({0, 0, 0, 0, 0, 0xFFFF, 0x0102, 0x0304}), {}, "::ffff:1.2.3.4"},
      {"compatible", V6({0, 0, 0, 0, 0, 0, 0x0102, 0x0304}), {}, "::1.2.3.4"},
      {"loopback", V6({0, 0, 0, 0, 0, 0, 0, 1}), {}, "::1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cVector<uint8_t> blob;
    blob.push_back(0xEE);  // replaced, not appended to
    ASSERT_EQ(tq::ip_value_handlers.WriteBinary(&row.value, &blob), ok);
    if (!row.blob.empty()) {
      EXPECT_EQ(Bytes(blob), row.blob);
    }
    // The expected length is the kind byte plus 16 address bytes for kind 6, plus 4 for kind 4,
    // and the kind byte alone otherwise.
    EXPECT_EQ(blob.count(), row.value.kind == 6 ? 17u : row.value.kind == 4 ? 5u : 1u);
    tollen::BinaryReader reader{blob.begin(), blob.count(), 0};
    // Filled with 9s so that a read leaving any word or the kind untouched would fail, even for
    // the kind-0 row.
    IpValue read{{9, 9, 9, 9}, 9, 0};
    ASSERT_EQ(tq::ip_value_handlers.ReadBinary(&reader, &read), ok);
    // The reader must consume exactly the whole blob.
    EXPECT_EQ(reader.position, blob.count());
    EXPECT_EQ(read.kind, row.value.kind);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read.words[i], row.value.words[i]);

    tollenhost::RecordingSerializer serializer;
    ASSERT_EQ(tq::ip_value_handlers.WriteText(&serializer, &row.value), ok);
    // WriteText stores the text under the serializer's "value" member, and ReadText reads it back
    // from there.
    EXPECT_EQ(serializer.members["value"], row.text);
    IpValue parsed{{9, 9, 9, 9}, 9, 0};
    ASSERT_EQ(tq::ip_value_handlers.ReadText(&serializer, &parsed), ok);
    EXPECT_EQ(parsed.kind, row.value.kind);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parsed.words[i], row.value.words[i]);
  }
}

TEST_F(IpValueHandlers, BlobsThatDoNotReadAndTextsThatDoNotParse) {
  struct BlobRow {
    std::vector<uint8_t> bytes;
    int32_t result;
  };
  // The rows are an empty blob, a kind 6 byte with no address, a kind 4 byte with three of its
  // four bytes, and a full-length blob of kind 5.
  for (const BlobRow& row : {BlobRow{{}, not_enough_data}, BlobRow{{6}, not_enough_data},
                             BlobRow{{4, 1, 2, 3}, not_enough_data}, BlobRow{{5, 0, 0, 0, 0}, unexpected_kind}}) {
    tollen::BinaryReader reader{row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), 0};
    IpValue value{};
    EXPECT_EQ(tq::ip_value_handlers.ReadBinary(&reader, &value), row.result);
  }
  IpValue other{};
  other.kind = 5;
  cVector<uint8_t> blob;
  // A value of kind 5 is refused on write as well as on read.
  EXPECT_EQ(tq::ip_value_handlers.WriteBinary(&other, &blob), unexpected_kind);

  struct TextRow {
    const char* text;
    int32_t result;
    uint32_t kind;
  };
  // The bracketed form with zone and port, a named zone, and brackets alone all parse as kind 6.
  // Text after the bracket, an unclosed bracket, a trailing space, three dotted parts, a hex
  // prefix and an octet above 255 are refused.
  for (const TextRow& row :
       {TextRow{"[fe80::1%4]:8080", ok, 6}, TextRow{"fe80::1%eth0", ok, 6}, TextRow{"[::1]", ok, 6},
        TextRow{"[::1]x", not_an_address, 0}, TextRow{"[::1", not_an_address, 0}, TextRow{"::1 ", not_an_address, 0},
        TextRow{"1.2.3", not_an_address, 0}, TextRow{"0x1.2.3.4", not_an_address, 0},
        TextRow{"garbage", not_an_address, 0}, TextRow{"1.2.3.256", not_an_address, 0}}) {
    SCOPED_TRACE(row.text);
    IpValue value{};
    EXPECT_EQ(tq::ParseIpValueText(row.text, value), row.result);
    if (row.result == ok) {
      EXPECT_EQ(value.kind, row.kind);
    }
  }
  // The zone and the port leave no trace in the words: the result equals the plain fe80::1
  // address.
  IpValue zoned{};
  ASSERT_EQ(tq::ParseIpValueText("[fe80::1%4]:8080", zoned), ok);
  const IpValue plain = V6({0xfe80, 0, 0, 0, 0, 0, 0, 1});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zoned.words[i], plain.words[i]);
}

TEST_F(IpValueHandlers, TheSingleFamilyValuesAndTheSharedEntries) {
  const uint32_t v4 = 0xC0A80114;
  cVector<uint8_t> blob;
  // The IPv4 table writes the bare word, least significant byte first, with no kind byte.
  ASSERT_EQ(tq::ipv4_value_handlers.WriteBinary(&v4, &blob), ok);
  EXPECT_EQ(Bytes(blob), (std::vector<uint8_t>{0x14, 0x01, 0xA8, 0xC0}));
  tollenhost::RecordingSerializer serializer;
  ASSERT_EQ(tq::ipv4_value_handlers.WriteText(&serializer, &v4), ok);
  EXPECT_EQ(serializer.members["value"], "192.168.1.20");
  serializer.members["value"] = "::1";
  uint32_t read = 0;
  // The IPv4 table refuses an IPv6 text instead of converting it.
  EXPECT_EQ(tq::ipv4_value_handlers.ReadText(&serializer, &read), not_an_address);

  tq::IpV6Value v6{};
  serializer.members["value"] = "2001:db8::1";
  ASSERT_EQ(tq::ipv6_value_handlers.ReadText(&serializer, &v6), ok);
  ASSERT_EQ(tq::ipv6_value_handlers.WriteBinary(&v6, &blob), ok);
  // Sixteen bytes: the IPv6 table writes no kind byte either.
  EXPECT_EQ(blob.count(), 16u);
  // A reader limited to 15 bytes stops short of the full address.
  tollen::BinaryReader reader{blob.begin(), 15, 0};
  EXPECT_EQ(tq::ipv6_value_handlers.ReadBinary(&reader, &v6), not_enough_data);
  // After the failed short read, the text written from v6 still matches the parsed input.
  ASSERT_EQ(tq::ipv6_value_handlers.WriteText(&serializer, &v6), ok);
  EXPECT_EQ(serializer.members["value"], "2001:db8::1");

  // Entries 1-4 reach the serializer with their arguments, entry 5 answers 2.
  serializer.answer = 7;
  int descriptor = 0;
  int value = 0;
  for (const tollen::ValueHandlerTable* table :
       {&tq::ipv4_value_handlers, &tq::ipv6_value_handlers, &tq::ip_value_handlers}) {
    // Cleared for each table so that the counts and indexes below refer to this table's four calls
    // only.
    serializer.calls.clear();
    for (const tollen::ForwardingEntry entry : {table->BeginValue, table->EndValue, table->SkipValue,
                                                table->CompareValue})
      EXPECT_EQ(entry(&serializer, &descriptor, &value), 7);
    ASSERT_EQ(serializer.calls.size(), 4u);
    EXPECT_EQ(serializer.calls[0].operation, "BeginValue");
    EXPECT_EQ(serializer.calls[3].operation, "CompareValue");
    EXPECT_EQ(serializer.calls[2].descriptor, &descriptor);
    EXPECT_EQ(serializer.calls[2].value, &value);
    // Unsupported returns 2 without recording a call, so the count stays at four.
    EXPECT_EQ(table->Unsupported(&serializer, &descriptor, &value), 2);
    EXPECT_EQ(serializer.calls.size(), 4u);
  }

  // The serializer's failures pass through.
  serializer.string_failure = static_cast<int32_t>(0x80000040u);
  EXPECT_EQ(tq::ipv4_value_handlers.WriteText(&serializer, &v4), static_cast<int32_t>(0x80000040u));
  EXPECT_EQ(tq::ipv4_value_handlers.ReadText(&serializer, &read), static_cast<int32_t>(0x80000040u));
}

}  // namespace
