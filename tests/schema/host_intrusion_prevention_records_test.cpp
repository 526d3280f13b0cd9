// The host intrusion prevention records as the catalogue writes them. No converter uses
// them: they are schema records only.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "record_support.h"

namespace {

using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::RecordDefaults;
namespace flags = qor::field_flags;

TEST(HostIntrusionPreventionRecords, StartWithTheCatalogueDefaults) {
  // Everything starts at zero, false or empty except two numbers.
  const std::vector<RecordDefaults> records = {
      {0xe6f57504, {}}, {0x001b92ec, {}}, {0xc9556baa, {}}, {0xfca1ca80, {}}, {0x35cb4756, {}}, {0x0bce502a, {}},
      {0xccef93f0, {}}, {0x6b40d874, {}}, {0x145571bc, {}}, {0x89392368, {}}, {0x0318a363, {}}, {0xb3a715fb, {}},
      {0xab34a764, {}}, {0xc411514e, {}}, {0x0f280a2e, {}}, {0x3b1c0521, {}}, {0x2b3b9276, {}}, {0x71724bc6, {}},
      {0xac04e417, {}}, {0x0bc040cd, {}}, {0x4543bc3d, {}}, {0x8c212b1a, {}}, {0xbc5b528a, {}}, {0xb30fa554, {}},
      {0x1ded3ab1, {}}, {0x67de474f, {}}, {0x0d6b11d8, {}}, {0xbb52fa56, {}}, {0x652766ef, {}}, {0x737725e4, {}},
      {0x10badf53, {}}, {0xb8d0e081, {}}, {0xdc8b36fb, {}}, {0xd4b83ae9, {}}, {0xa9289f8e, {}}, {0x045fd77e, {}},
      {0x0905d784, {{"networks", 0xFFFFFFFF}}},
      {0xd80f531f, {{"packetDirection", 2}}},
  };
  // std::hex prints a failing serId in the same form as this list.
  for (const RecordDefaults& record : records) {
    EXPECT_TRUE(schema_test::HasDefaults(record)) << std::hex << record.serId;
  }
}

TEST(HostIntrusionPreventionRecords, CountThirtyEightRecordsAndTheirPolicyValues) {
  // RecordsOf and PolicyValuesOf gather serIds by the group name in their descriptor names.
  EXPECT_EQ(schema_test::RecordsOf("Hips").size(), 38u);
  EXPECT_EQ(schema_test::PolicyValuesOf("Hips").size(), 28u);
  EXPECT_STREQ(DescriptorOf(0xe6f57504).name, "dremo_settings_compatibility__orvo__Hips__Settings");
  EXPECT_STREQ(DescriptorOf(0x8dd95748).name,
               "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Hips::EnabledIntegerValue>");
  EXPECT_STREQ(DescriptorOf(0x02892083).name,
               "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Hips::SubnetTypeGlobal>");
  EXPECT_STREQ(DescriptorOf(0x5a70b170).name,
               "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::Hips::"
               "PrivilegeRule>>");
  // RowsListing counts the main-table rows that hold this serId. Exactly one means no duplicate
  // registration.
  EXPECT_EQ(schema_test::RowsListing(schema::MainTable(), 0xe6f57504), 1u);
}

TEST(HostIntrusionPreventionRecords, DeriveFromTheirBases) {
  const struct {
    uint32_t derived;
    uint32_t base;
    size_t own_fields;
  } expected[] = {
      {0x001b92ec, 0xc9556baa, 10},  // HipsSettings from EnabledSettings
      {0x71724bc6, 0xc9556baa, 3},   // FirewallSettings from EnabledSettings
      {0x0bce502a, 0x35cb4756, 2},   // File from ResourceBase
      {0xccef93f0, 0x35cb4756, 3},   // RegKey from ResourceBase
      {0x145571bc, 0x89392368, 2},   // ApplicationGroup from ApplicationBase
      {0x0318a363, 0x89392368, 3},   // Application from ApplicationBase
      {0x3b1c0521, 0x0f280a2e, 2},   // FileExclusion from ExclusionBase
      {0x2b3b9276, 0x0f280a2e, 3},   // RegKeyExclusion from ExclusionBase
      {0x4543bc3d, 0x0bc040cd, 0},   // TCP from UDP, nothing of its own
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(::testing::Message() << std::hex << e.derived);
    const qor::StructDescriptor& derived = DescriptorOf(e.derived);
    // A derived record keeps its base as an unnamed first field flagged base_entry, whose code is
    // the base's serId. The record's own fields follow it.
    const qor::FieldDescriptor& base = derived.fields[0];
    EXPECT_EQ(base.code, e.base);
    EXPECT_EQ(base.flags, flags::base_entry);
    EXPECT_EQ(base.name, nullptr);
    // FieldNames counts the base entry too, hence own_fields + 1. TCP therefore yields just
    // "(base)".
    EXPECT_EQ(FieldNames(e.derived).size(), e.own_fields + 1);
    if (e.own_fields > 0) {
      // The own part follows the base; a 3-byte base leaves padding before an aligned member.
      const uint32_t base_size = DescriptorOf(e.base).size;
      EXPECT_GE(derived.fields[1].offset, base_size);
      EXPECT_LT(derived.fields[1].offset, base_size + alignof(std::max_align_t));
    }
  }
  using names = std::vector<std::string_view>;
  EXPECT_EQ(FieldNames(0x4543bc3d), (names{"(base)"}));
  EXPECT_EQ(FieldNames(0x0bc040cd), (names{"remotePorts", "localPorts"}));
}

TEST(HostIntrusionPreventionRecords, KeepIgmpAndGreWithoutFields) {
  for (const uint32_t serId : {0xbb52fa56u, 0x652766efu}) {
    const qor::StructDescriptor& d = DescriptorOf(serId);
    // A fieldless record's first field is already the terminator. Its size is 1 because a C++
    // object never has size zero.
    EXPECT_TRUE(d.fields[0].is_terminator()) << std::hex << serId;
    EXPECT_EQ(d.size, 1u) << std::hex << serId;
  }
  EXPECT_STREQ(DescriptorOf(0xbb52fa56).name, "dremo_settings_compatibility__orvo__Hips__IGMP");
  EXPECT_STREQ(DescriptorOf(0x652766ef).name, "dremo_settings_compatibility__orvo__Hips__GRE");
}

// Packet rules, resources and exclusions hold records of any type with their descriptors.
TEST(HostIntrusionPreventionRecords, HoldAnyRecordWhereTheCatalogueSays) {
  // Each entry names an owning serId and a field by name, with the exact code and flags words that
  // field must carry.
  const schema_test::FieldKind expected[] = {
      {0xd80f531f, "protocol", qor::type_codes::any_struct, flags::any_struct_field},
      {0xd80f531f, "ttl", qor::type_codes::any_struct, flags::any_struct_field},
      {0xd80f531f, "scope", qor::type_codes::any_struct, flags::any_struct_field},
      {0x1ded3ab1, "code", qor::type_codes::any_struct, flags::any_struct_field},
      {0xb8d0e081, "remoteAddresses", qor::type_codes::any_struct, flags::vector_of_any_struct},
      {0x001b92ec, "resources", 0x84d0076e, flags::nested_structure},  // PolicyValue<vector_t<any_struct_t>>
      {0x001b92ec, "exclusions", 0x84d0076e, flags::nested_structure},
      {0x001b92ec, "deleteRulesForAppsNotStartedInMinutes", 0xfca1ca80, flags::nested_structure},
      {0xac04e417, "address", 0xad17ab0c, flags::nested_structure},  // IpAddressWithMask
      {0x0318a363, "hash", qor::type_codes::uint64, 0},
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

// The records that repeat the firewall's have its field names under serIds of their own.
TEST(HostIntrusionPreventionRecords, RepeatTheFirewallsRecordsUnderTheirOwnIds) {
  const struct {
    uint32_t hips;
    uint32_t firewall;
  } pairs[] = {
      {0xa9289f8e, 0x126a5f0b},  // MacAddress
      {0x045fd77e, 0xd18b40b4},  // MacAddressData
      {0xd4b83ae9, 0xd1494ce5},  // NetworkAdapterBinding
      {0xdc8b36fb, 0xa7efc9c2},  // HostnameAddress
      {0x8c212b1a, 0xc5a6adaf},  // PortRange
  };
  // Only the field names match; the serIds stay distinct. The two checks after the loop show that
  // the Hips records point at the Hips copies, not at the firewall's.
  for (const auto& p : pairs) {
    EXPECT_EQ(FieldNames(p.hips), FieldNames(p.firewall)) << std::hex << p.hips;
  }
  EXPECT_EQ(FieldOf(0xa9289f8e, "addressData0").code, 0x045fd77eu);
  EXPECT_EQ(FieldOf(0xd4b83ae9, "macAddresses").code, 0xa9289f8eu);
}

}  // namespace
