// The network protection records as the catalogue writes them: the firewall, network threat
// protection, network isolation and traffic monitoring.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "record_support.h"

namespace {

using schema_test::DescriptorOf;
using schema_test::FieldNames;
using schema_test::FieldOf;
using schema_test::RecordDefaults;
namespace flags = qor::field_flags;

// Each entry gives a serId and its expected non-zero defaults. Streaming the serId in hex names
// the failing record, because the loop goes on past a failure.
TEST(NetworkProtectionRecords, StartWithTheCatalogueDefaults) {
  // Traffic monitoring shows one flag at every level: as
  // portsMonitoring.includesSettings.useTrafmonIncludes in the settings record, one level shorter
  // in 0x0a571741, and bare in 0xdfee6ecf.
  const std::vector<RecordDefaults> records = {
      // Firewall.
      {0x08348de2, {}},
      {0x85dcb7d8, {}},
      {0xeed2e926, {{"enabled", 1}, {"protocol", 6}}},
      {0xc5a6adaf, {}},
      {0xd1494ce5, {}},
      {0x126a5f0b, {}},
      {0xd18b40b4, {}},
      {0xa7efc9c2, {}},
      // Network threat protection.
      {0xbc643d12, {{"enableExcludesWithPorts", 1}}},
      {0x8a0bcbc5, {{"enableExclude", 1}}},
      {0x78af0f03, {}},
      {0xfc7c6583, {}},
      // Network isolation: every optional part of an exclusion rule off and empty.
      {0x10be7501, {}},
      {0xe391bc03, {}},
      {0x1a60f361, {}},
      {0x37f8d589, {}},
      {0xf95ffcd6, {}},
      {0x3d3b6988, {}},
      {0x9b971554, {}},
      {0xfcbd9495, {}},
      {0x1824e25e, {}},
      // Traffic monitoring.
      {0xf13ceb07, {{"portsMonitoring.includesSettings.useTrafmonIncludes", 1}, {"trafficDecoding.limitTraffic", 1}}},
      {0x0a571741, {{"includesSettings.useTrafmonIncludes", 1}}},
      {0xfefdad8d, {}},
      {0xdfee6ecf, {{"useTrafmonIncludes", 1}}},
      {0x1780a90a, {}},
      {0xe3d96727, {{"limitTraffic", 1}}},
      {0x98c120f2, {{"limitTraffic", 1}}},  // its policy value
  };
  for (const RecordDefaults& record : records) {
    // std::hex prints the serId the way the table writes it.
    EXPECT_TRUE(schema_test::HasDefaults(record)) << std::hex << record.serId;
  }
}

TEST(NetworkProtectionRecords, CarryTheirSchemaNames) {
  const schema_test::RecordName expected[] = {
      {0x08348de2, "dremo_settings_compatibility__orvo__FirewallSettingsManager__Settings"},
      {0xbc643d12, "dremo_settings_compatibility__orvo__NetworkThreatProtection__Settings"},
      {0x10be7501, "dremo_settings_compatibility__orvo__NetworkIsolation__Settings"},
      {0xe391bc03, "dremo_settings_compatibility__orvo__NetworkIsolation__StartTaskSettings"},
      {0x1a60f361, "dremo_settings_compatibility__orvo__NetworkIsolation__StopTaskSettings"},
      {0xf13ceb07, "dremo_settings_compatibility__orvo__TrafficMonitorSettings__Settings"},
      {0xa7efc9c2, "dremo_settings_compatibility__orvo__FirewallSettingsManager__HostnameAddress"},
      {0xc20c464d,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::FirewallSettingsManager::Protocol>"},
      {0x1a9b7be3, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::NetworkIsolation::Protocol>"},
      {0xb276b8fa,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<dremo_settings_compatibility::orvo::"
       "FirewallSettingsManager::Rule>>"},
  };
  // Records use the double-underscore form; the three policy values keep their C++ template names.
  EXPECT_TRUE(schema_test::NamesAre(expected));

  // The first count matches the number of records each component lists in
  // StartWithTheCatalogueDefaults; for example, NetworkIsolation lists 9.
  const schema_test::ComponentCounts counts[] = {
      {"FirewallSettingsManager", 8, 11},
      {"NetworkThreatProtection", 4, 5},
      {"NetworkIsolation", 9, 7},
      {"TrafficMonitorSettings", 6, 5},
  };
  EXPECT_TRUE(schema_test::CountsAre(counts));
}

TEST(NetworkProtectionRecords, NamePortBoundsAsTheCatalogue) {
  using names = std::vector<std::string_view>;
  // The firewall names its port bounds begin and end, while the other two components name them
  // start and end. Each record is matched by its own spelling.
  EXPECT_EQ(FieldNames(0xc5a6adaf), (names{"begin", "end"}));  // firewall
  EXPECT_EQ(FieldNames(0x78af0f03), (names{"start", "end"}));  // network threat protection
  EXPECT_EQ(FieldNames(0xfcbd9495), (names{"start", "end"}));  // network isolation
  // Whatever the names, every port bound in the three records must be a 16-bit unsigned field.
  for (const uint32_t serId : {0xc5a6adafu, 0x78af0f03u, 0xfcbd9495u}) {
    // Walks the descriptor up to its terminator, so a field added later is checked too.
    for (const qor::FieldDescriptor* f = DescriptorOf(serId).fields; !f->is_terminator(); ++f) {
      EXPECT_EQ(f->code, qor::type_codes::uint16) << std::hex << serId << " " << f->name;
    }
  }
  // The order of the rule's fields. Its defaults set only enabled (1) and protocol (6).
  EXPECT_EQ(FieldNames(0xeed2e926),
            (names{"isSystem", "enabled", "name", "action", "flags", "protocol", "icmpType", "icmpCode", "localPorts",
                   "remotePorts", "localAddresses", "remoteAddresses", "applicationPath", "serviceName",
                   "networkAdapters"}));
  EXPECT_EQ(FieldNames(0x37f8d589), (names{"name", "remoteAddress", "protocol", "localPorts", "remotePorts",
                                           "dataSource", "applications"}));
}

// Where these records use the shared address records and holders of any record.
TEST(NetworkProtectionRecords, HoldAddressesAsTheCatalogueSays) {
  // Each entry gives the record, the field, the expected type code or serId, and the field flags.
  const schema_test::FieldKind expected[] = {
      {0xd1494ce5, "ipAddresses", qor::type_codes::any_struct, flags::vector_of_any_struct},
      {0xa7efc9c2, "hostNameIPs", 0x32189f19, flags::vector_of_structures},      // IpAddress
      {0xbc643d12, "excludeIPs", 0x0fdff474, flags::nested_structure},          // its policy value
      {0x8a0bcbc5, "remoteAddress", 0xad17ab0c, flags::nested_structure},       // IpAddressWithMask
      {0xf95ffcd6, "ip", 0x32189f19, flags::nested_structure},
      {0xeed2e926, "localAddresses", qor::type_codes::string16, flags::vector},  // addresses as text
      {0xeed2e926, "icmpType", qor::type_codes::uint8, 0},
      {0xe391bc03, "responseId", 0x4f9ab936, flags::nested_structure},  // PolicyValue<uint64_t>
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

}  // namespace
