// The trusted-zone records as the catalogue writes them: defaults, names and spellings,
// field kinds, table rows, and no secrets among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace excl = dremo_settings_compatibility::orvo::ExclusionsSettings;
using schema_test::DescriptorOf;
using schema_test::FieldNames;
using names = std::vector<std::string_view>;

constexpr uint32_t settings_id = 0x9bcb0c27;
constexpr uint32_t scan_and_trusted_id = 0x80275893;
constexpr uint32_t trusted_application_id = 0x0593527f;
constexpr uint32_t network_rule_id = 0x7149ce9d;
constexpr uint32_t process_rule_id = 0x35975c39;

// These are the 28 serIds of the ExclusionsSettings group. Order does not matter to
// EachStandsOnceInTheMainTable, which sorts both this list and RecordsOf before comparing them.
constexpr uint32_t exclusion_records[] = {
    settings_id, 0x2f3ecee7, scan_and_trusted_id, 0x4ce0e041,      0xa962474b,      trusted_application_id,
    0x4d74a649,  0x9b6976ab, 0x2b6ec206,          0x443ed05f,      process_rule_id, 0x2646de13,
    0xb8c6c1a2,  0x771da5e8, 0xfa4c3873,          network_rule_id, 0x4af976b2,      0x733c2e1a,
    0x8a968e5e,  0xec389f43, 0xa780f318,          0x536a0148,      0x0e8dc5c1,      0x3c7ff7ba,
    0xab3ed653,  0x6057dc72, 0xf257c0b2,          0xb24b0587,
};

// Every other value of these records starts at zero, false or empty.
TEST(ExclusionRecords, DefaultsAreThoseOfTheCatalogue) {
  // allowUseTrustedApps is the only nonzero member of the scan-and-trusted record. Settings holds
  // that record as scanExclusionsAndTrustedZone, so the same default appears there as
  // scanExclusionsAndTrustedZone.allowUseTrustedApps = 1.
  const schema_test::Members scan_and_trusted = {{"allowUseTrustedApps", 1}};
  for (const uint32_t serId : exclusion_records) {
    // This list stays empty for every serId except the three tested below.
    schema_test::Members nonzero;
    if (serId == settings_id) nonzero = schema_test::Under("scanExclusionsAndTrustedZone.", scan_and_trusted);
    if (serId == scan_and_trusted_id) nonzero = scan_and_trusted;
    if (serId == trusted_application_id) nonzero = {{"useProcessFilePath", 1}};
    EXPECT_TRUE(schema_test::HasDefaults({serId, nonzero}));
  }
}

TEST(ExclusionRecords, DefaultConstructionAllocatesNothing) {
  // The counting allocator tracks blocks made by the descriptors' Create. The win32 heap counter
  // separately catches any member that takes a block from the process heap.
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  for (const uint32_t serId : exclusion_records) {
    SCOPED_TRACE(DescriptorOf(serId).name);
    // Create builds a default instance in a block taken from the allocator, so a null result stops
    // the loop before Destroy.
    void* const created = DescriptorOf(serId).typeOps->Create(nullptr, allocator.get());
    ASSERT_NE(created, nullptr);
    // Comparing after each Create pins the heap growth to the record named in the trace. Default
    // strings and vectors are expected to start without a buffer.
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
    // Destroy runs before the block is returned with Free. Together the two steps bring the
    // allocator's live count back to zero.
    DescriptorOf(serId).typeOps->Destroy(created);
    allocator->Free(created);
  }
  EXPECT_EQ(allocator->live_blocks(), 0);

  // These are the same defaults seen through the C++ types. A policy value keeps its value in
  // QXPOLV_Val.
  const excl::Settings settings;
  EXPECT_TRUE(settings.scanExclusionsAndTrustedZone.allowUseTrustedApps.QXPOLV_Val);
  EXPECT_FALSE(settings.scanExclusionsAndTrustedZone.certificateStorage.use.QXPOLV_Val);
  const excl::TrustedApplicationSettings application;
  EXPECT_TRUE(application.useProcessFilePath);
  EXPECT_FALSE(application.useProcessFileHash);
  EXPECT_TRUE(application.excludeNet.hosts.empty());
}

TEST(ExclusionRecords, EachStandsOnceInTheMainTable) {
  std::vector<uint32_t> expected(std::begin(exclusion_records), std::end(exclusion_records));
  std::vector<uint32_t> named = schema_test::RecordsOf("ExclusionsSettings");
  std::sort(expected.begin(), expected.end());
  std::sort(named.begin(), named.end());
  // This count guards the list itself: adding or dropping an entry fails here before the
  // comparison.
  EXPECT_EQ(std::size(exclusion_records), 28u);
  EXPECT_EQ(named, expected);

  const std::string pv = "dremo_settings_compatibility::PolicyValue<";
  // The policy value serIds of this group are gathered by name prefix. One prefix covers wrapped
  // records and enumerations, the other covers wrapped vectors.
  const std::vector<uint32_t> instances =
      schema_test::SerIdsNamed(pv + "dremo_settings_compatibility::orvo::ExclusionsSettings::");
  const std::vector<uint32_t> vectors =
      schema_test::SerIdsNamed(pv + "qor::vector_t<dremo_settings_compatibility::orvo::ExclusionsSettings::");
  EXPECT_EQ(instances.size(), 25u) << "14 enumerations and 11 structures";
  EXPECT_EQ(vectors.size(), 16u);
  // expected grows from the 28 records to 28 + 25 + 16 = 69 serIds, and each one is checked below.
  expected.insert(expected.end(), instances.begin(), instances.end());
  expected.insert(expected.end(), vectors.begin(), vectors.end());
  for (const uint32_t serId : expected) {
    SCOPED_TRACE(DescriptorOf(serId).name);
    EXPECT_TRUE(schema_test::ListedOnceByTheMainTableOnly(serId));
    // A base_entry flag on the first field would mark a record derived from another, as the Hips
    // records are.
    EXPECT_NE(DescriptorOf(serId).fields[0].flags, qor::field_flags::base_entry) << "no record derives";
    // A terminator as the first field would mean a record with no fields at all, like the Hips
    // IGMP and GRE records.
    EXPECT_FALSE(DescriptorOf(serId).fields[0].is_terminator()) << "no record is fieldless";
  }
}

TEST(ExclusionRecords, NamesAsTheCatalogueSpellsThem) {
  const schema_test::RecordName expected[] = {
      {settings_id, "dremo_settings_compatibility__orvo__ExclusionsSettings__Settings"},
      {0xa780f318, "dremo_settings_compatibility__orvo__ExclusionsSettings__LDAPSearchRule"},
      {0x2b6ec206, "dremo_settings_compatibility__orvo__ExclusionsSettings__EDRExclusionsSettings"},
      {0x91d7afd3,
       "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::ExclusionsSettings::"
       "FileHashType>"},
      {0x02d87e6e,
       "dremo_settings_compatibility::PolicyValue<"
       "dremo_settings_compatibility::orvo::ExclusionsSettings::EDRExclusionsSettings>"},
      {0xe52f91cc,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<"
       "dremo_settings_compatibility::orvo::ExclusionsSettings::NetworkCommunicationRule>>"},
      {0x9563be68,
       "dremo_settings_compatibility::PolicyValue<qor::vector_t<"
       "dremo_settings_compatibility::orvo::ExclusionsSettings::TlsCertificateSubject>>"},
  };
  EXPECT_TRUE(schema_test::NamesAre(expected));

  // localAdress and remoteAdress keep the catalogue's spelling. Changing the spelling breaks this
  // list and the C++ member check below.
  EXPECT_EQ(
      FieldNames(network_rule_id),
      (names{"ruleSettings", "ruleName", "direction", "protocol", "protocolNumber", "localPortRange", "remotePortRange",
             "localAdress", "remoteAdress", "applyProcesses", "processes", "tlsSni", "tlsCertificateMd5",
             "tlsCertificateSubjectNames", "tlsCertificateIssuerName", "tlsCertificateCheckResult", "rawSocket"}));
  EXPECT_EQ(FieldNames(0x3c7ff7ba), (names{"ruleSettings", "ruleName", "pipeName", "operationType", "process", "file",
                                           "parentProcess", "parentFile"}))
      << "NamedPipeRule keeps its own order";
  EXPECT_EQ(FieldNames(0x4af976b2), (names{"process"})) << "ProcessWithEnable has no switch";
  const names process_rule = FieldNames(process_rule_id);
  // The ASSERT on the size keeps the slice and the back() below from reading past the end of the
  // list.
  ASSERT_EQ(process_rule.size(), 17u);
  EXPECT_EQ((names(process_rule.begin(), process_rule.begin() + 5)),
            (names{"ruleSettings", "process", "file", "parentProcess", "parentFile"}));
  EXPECT_EQ(process_rule.back(), "useRuleInAmsiScanEvents");
  // A fixed size of 23 makes the index checks below meaningful. An inserted field shifts every
  // later index.
  const names trusted = FieldNames(trusted_application_id);
  ASSERT_EQ(trusted.size(), 23u);
  EXPECT_EQ(trusted[7], "excludeChildsBehavior");
  EXPECT_EQ(trusted[11], "excludeNet");
  EXPECT_EQ(trusted[19], "useProcessFilePath");
  EXPECT_EQ(FieldNames(0x2f3ecee7).size(), 9u) << "nine threat categories";
  EXPECT_EQ(FieldNames(0x2b6ec206).size(), 11u) << "process rules and ten event rule lists";

  // The C++ members carry the same spellings.
  const excl::NetworkCommunicationRule rule;
  // This compiles only while the C++ members keep the catalogue spelling.
  EXPECT_TRUE(rule.localAdress.empty() && rule.remoteAdress.empty());
  // ser_id_v gives the serId bound to a C++ type at compile time. A policy value has a serId of
  // its own, distinct from the type it wraps.
  EXPECT_EQ(schema::ser_id_v<excl::Settings>, settings_id);
  EXPECT_EQ((schema::ser_id_v<dsc::PolicyValue<excl::WmiIsRemote>>), 0xa19c403du);
  // The descriptor's size must agree with sizeof, so an object built through the descriptor
  // matches the C++ type.
  EXPECT_EQ(DescriptorOf(settings_id).size, sizeof(excl::Settings));
}

// Code and flags words of fields that show each kind of member.
TEST(ExclusionRecords, DescribeEachKindOfMember) {
  // Each entry gives the owning serId, a field index, and the exact code and flags words that
  // field must carry.
  const schema_test::FieldKindAt expected[] = {
      {0x4d74a649, 2, 0x32189f19, 0x12000},               // ExcludeNetSettings.hosts: vector of IpAddress
      {0x4d74a649, 3, 0x12, 0x2000},                      // ports: vector of uint32_t
      {0x4ce0e041, 4, 0x12, 0},                           // fileHashType: enumeration value
      {0x4ce0e041, 7, 0x40, 0x2000},                      // components: vector of qor::string16_t
      {0x771da5e8, 3, 0x0f, 0x2000},                      // FileInfo.md5: qor::blob_t
      {0xb8c6c1a2, 0, 0x21, 0},                           // ProcessInfo.path: qor::string8_t
      {0xb24b0587, 0, 0x40, 0},                           // ExclusionGroup.name: qor::string16_t
      {network_rule_id, 10, 0x4af976b2, 0x12000},         // processes
      {process_rule_id, 0, 0x2646de13, 0x20010000},       // ruleSettings by value
      {scan_and_trusted_id, 0, 0xb0f0ea9c, 0x20010000},   // scanExclusions: a policy value of a vector
      {scan_and_trusted_id, 7, 0x2b6ec206, 0x20010000},   // edrExclusionsSettings by value
      {scan_and_trusted_id, 10, 0xa0fc73cf, 0x20010000},  // allowUseTrustedApps: PolicyValue<bool_t>
      {0x2b6ec206, 10, 0x48e2a1d7, 0x20010000},           // deviceRules
      {0x48e2a1d7, 0, 0xf257c0b2, 0x12000},
      {0x91d7afd3, 0, 0x12, 0},  // value of an enumeration's policy value
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

// File and certificate digests identify objects; they are no secrets.
TEST(ExclusionRecords, HoldNoSecrets) {
  // SensitiveFields yields pairs of an owning serId and a field name. None of the owners may be
  // one of the exclusion records.
  for (const auto& [owner, field] : schema_test::SensitiveFields()) {
    EXPECT_EQ(std::count(std::begin(exclusion_records), std::end(exclusion_records), owner), 0) << field;
  }
}

}  // namespace
