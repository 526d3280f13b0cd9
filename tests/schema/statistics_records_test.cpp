// The statistics records as the catalogue writes them: the statistics table, names, bases,
// field kinds and defaults.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <vector>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace stats = dremo_settings_compatibility::orvo::Statistics;
using qor::FieldDescriptor;
using qor::StructDescriptor;
using schema_test::FieldNames;
using schema_test::FieldOf;

// Looks only in the statistics table. A missing serId throws std::invalid_argument, which fails
// the test instead of dereferencing a null pointer.
const StructDescriptor& descriptor(uint32_t serId) {
  const StructDescriptor* const found = schema::StatisticsTable().Find(serId);
  if (found == nullptr) throw std::invalid_argument("not in the statistics table");
  return *found;
}

// Each row is checked for its serId, for its descriptor's own serId and name, and for absence from
// the main and task tables.
TEST(StatisticsRecords, StandInTheStatisticsTableInOrder) {
  const struct {
    uint32_t serId;
    const char* name;
  } rows[] = {
      {0xf56bf4c1, "dremo_settings_compatibility__orvo__Statistics__Common"},
      {0x85ec63a5, "dremo_settings_compatibility__orvo__Statistics__Protection"},
      {0xc2b4c0c1, "dremo_settings_compatibility__orvo__Statistics__OnAccessVirusScan"},
      {0x5001116e, "dremo_settings_compatibility__orvo__Statistics__OnDemandVirusScan"},
      {0x69b671e1, "dremo_settings_compatibility__orvo__Statistics__InventoryScan"},
      {0xc2503766, "dremo_settings_compatibility__orvo__Statistics__Updater"},
      {0x1ccb05b2, "dremo_settings_compatibility__orvo__Statistics__IntegrityCheck"},
      {0xf1a1ed91, "dremo_settings_compatibility__orvo__Statistics__FdeDriveStatus"},
      {0xef8713e9, "dremo_settings_compatibility__orvo__Statistics__BitlockerVolumeStatus"},
      {0x2a6b92d4, "dremo_settings_compatibility__orvo__Statistics__DiskEncryption"},
      {0xaba23efc, "dremo_settings_compatibility__orvo__Statistics__FleDriveStatus"},
      {0xe7ff0ff2, "dremo_settings_compatibility__orvo__Statistics__FileEncryption"},
      {0x9c56d4b6, "dremo_settings_compatibility__orvo__Statistics__RunProgram"},
      {0x5e15f2fd, "dremo_settings_compatibility__orvo__Statistics__QuarantineFileResult"},
      {0xd64095c5, "dremo_settings_compatibility__orvo__Statistics__QuarantineFile"},
      {0x9fd1bc0a, "dremo_settings_compatibility__orvo__Statistics__DeleteFileResult"},
      {0x2afe6e7c, "dremo_settings_compatibility__orvo__Statistics__ModifyInstallation"},
      {0x4f0dfbe3, "dremo_settings_compatibility__orvo__Statistics__Source"},
      {0x2355106d, "dremo_settings_compatibility__orvo__Statistics__Product"},
      {0x5a3963c8, "dremo_settings_compatibility__orvo__Statistics__Definition"},
      {0x6f67fdcb, "dremo_settings_compatibility__orvo__Statistics__Score"},
      {0x7148becf, "dremo_settings_compatibility__orvo__Statistics__Profile"},
      {0xd46453a6, "dremo_settings_compatibility__orvo__Statistics__Rules"},
      {0x31319b1c, "dremo_settings_compatibility__orvo__Statistics__OvalScanStatistics"},
      {0x5dfd9530, "dremo_settings_compatibility__orvo__Statistics__OvalScanTaskReport"},
      {0x85177074, "dremo_settings_compatibility__orvo__Statistics__LogInspector"},
      {0x5ecf1380, "dremo_settings_compatibility__orvo__Statistics__NetworkThreatProtection"},
      {0x317398a0, "dremo_settings_compatibility__orvo__Statistics__DeviceControl"},
      {0xec050e84, "dremo_settings_compatibility__orvo__Statistics__DeviceControlInventoryTask"},
      {0x67cbcf5b, "dremo_settings_compatibility__orvo__Statistics__PlcInvestigator"},
      {0xc8ff9d26, "dremo_settings_compatibility__orvo__Statistics__PlcChecker"},
      {0x7d3ecad0, "dremo_settings_compatibility__orvo__Statistics__EnterpriseApplicationControl"},
      {0x3426c88e, "dremo_settings_compatibility__orvo__Statistics__IpAddress"},
      {0xdb2b7dd4, "dremo_settings_compatibility__orvo__Statistics__FwConnection"},
      {0x714b6d35, "dremo_settings_compatibility__orvo__Statistics__AppStatistics"},
      {0xd395c6da, "dremo_settings_compatibility__orvo__Statistics__Firewall"},
      {0x9f3b0be1, "dremo_settings_compatibility__orvo__Statistics__SigmaEventsMonitoring"},
      {0x93133fdc, "dremo_settings_compatibility__orvo__Statistics__SnapshotChangesCounters"},
      {0xaa1e97fd, "dremo_settings_compatibility__orvo__Statistics__SimOnDemandStatistics"},
      {0x4c22612e, "dremo_settings_compatibility__orvo__Statistics__AmsiTaskStatistics"},
      {0xa02a8acb, "dremo_settings_compatibility__orvo__Statistics__ProcessScanStats"},
      {0x1a8f899f, "dremo_settings_compatibility__orvo__Statistics__FileScanStats"},
      {0xde75c393, "dremo_settings_compatibility__orvo__Statistics__PerfAnalyzer"},
  };
  const auto table = schema::StatisticsTable().rows();
  // ASSERT_EQ on the size keeps the indexed loop within rows and fails on any row added or
  // removed.
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(table[i].serId, rows[i].serId) << "row " << i;
    // ASSERT here because the next two checks read through the descriptor pointer.
    ASSERT_NE(table[i].descriptor, nullptr) << "row " << i;
    EXPECT_EQ(table[i].descriptor->serId, rows[i].serId) << "row " << i;
    EXPECT_STREQ(table[i].descriptor->name, rows[i].name) << "row " << i;
    EXPECT_EQ(schema::MainTable().Find(rows[i].serId), nullptr) << "row " << i;
    EXPECT_EQ(schema::TaskTable().Find(rows[i].serId), nullptr) << "row " << i;
  }
}

// Derived statistics: the base entry names the base, and the own part starts at its size.
TEST(StatisticsRecords, DerivedRecordsStartAfterTheirBase) {
  // Only Common and Protection serve as bases, and Protection itself derives from Common. The
  // three records based on Protection therefore sit two levels below Common.
  constexpr uint32_t common = 0xf56bf4c1;
  constexpr uint32_t protection = 0x85ec63a5;
  const struct {
    uint32_t serId;
    uint32_t base;
  } derived[] = {
      {0x85ec63a5, common}, {0xc2b4c0c1, protection}, {0x5001116e, protection}, {0x69b671e1, protection},
      {0xc2503766, common}, {0x1ccb05b2, common},     {0x9c56d4b6, common},     {0xd64095c5, common},
      {0x9fd1bc0a, common}, {0x2afe6e7c, common},     {0x85177074, common},     {0x5ecf1380, common},
      {0x317398a0, common}, {0xec050e84, common},     {0x67cbcf5b, common},     {0xc8ff9d26, common},
      {0x7d3ecad0, common}, {0xd395c6da, common},     {0x9f3b0be1, common},     {0xaa1e97fd, common},
      {0x4c22612e, common}, {0xde75c393, common},
  };
  // Counts the rows whose first field carries the base-entry flags. The count must equal the 22
  // listed, so a derived record left out of this list fails.
  size_t with_base = 0;
  for (const auto& row : schema::StatisticsTable().rows()) with_base += row.descriptor->fields[0].flags == 0x20040080u;
  EXPECT_EQ(with_base, std::size(derived));

  for (const auto& d : derived) {
    SCOPED_TRACE(descriptor(d.serId).name);
    // The base entry's code is the base's serId, it has no name, and its nested descriptor has the
    // base's size.
    const FieldDescriptor& base = descriptor(d.serId).fields[0];
    EXPECT_EQ(base.code, d.base);
    EXPECT_EQ(base.flags, 0x20040080u);
    EXPECT_EQ(base.name, nullptr);
    EXPECT_EQ(base.nested()->size, descriptor(d.base).size);
    const FieldDescriptor& first_own = descriptor(d.serId).fields[1];
    // A record with no fields of its own has its terminator at index 1, so there is no first
    // offset to check; the three scan records below are such cases.
    if (!first_own.is_terminator()) {
      EXPECT_EQ(first_own.offset, descriptor(d.base).size);
    }
  }
}

// OnAccessVirusScan, OnDemandVirusScan and InventoryScan hold only their base. Each has the same
// size as Protection, yet type operations distinct from Protection's.
TEST(StatisticsRecords, ScanStatisticsAddNothingToProtection) {
  for (const uint32_t serId : {0xc2b4c0c1u, 0x5001116eu, 0x69b671e1u}) {
    EXPECT_EQ(FieldNames(serId), (std::vector<std::string_view>{"(base)"})) << std::hex << serId;
    EXPECT_EQ(descriptor(serId).size, descriptor(0x85ec63a5).size);
    EXPECT_NE(descriptor(serId).typeOps, descriptor(0x85ec63a5).typeOps);
  }
  EXPECT_EQ(schema::ser_id_v<stats::OnDemandVirusScan>, 0x5001116eu);
}

TEST(StatisticsRecords, ListTheirFieldsInOrder) {
  using names = std::vector<std::string_view>;
  // Common has no base entry, while Protection, RunProgram, PerfAnalyzer and DeviceControl open
  // with theirs. Rules and FwConnection stand alone.
  EXPECT_EQ(FieldNames(0xf56bf4c1), (names{"lastResult", "percentCompleted", "timeStart", "timeFinish"}));
  EXPECT_EQ(FieldNames(0x85ec63a5), (names{"(base)", "numScaned", "numDetected", "numDetectedExact", "numDisinfected",
                                            "numDeleted", "numScanErrors", "curCancelId", "curObject"}));
  EXPECT_EQ(FieldNames(0x9c56d4b6), (names{"(base)", "exitCode", "standardOut", "standardError", "stdoutTruncated",
                                            "stderrTruncated", "standardOutBin", "standardErrorBin"}));
  EXPECT_EQ(FieldNames(0xd46453a6),
            (names{"score", "passCount", "failCount", "unknownCount", "errorCount", "notCheckedCount",
                   "notApplicableCount", "notSelectedCount", "informationalCount", "profiles"}));
  EXPECT_EQ(FieldNames(0xdb2b7dd4), (names{"proto", "direction", "remotePort", "localPort", "remoteIp", "localIp",
                                            "activeTime", "inBytes", "outBytes"}));
  EXPECT_EQ(FieldNames(0xde75c393), (names{"(base)", "id", "processes", "files", "totalFiles", "totalFileSize",
                                            "totalFileDuration", "totalProcesses", "totalProcessDuration"}));
  EXPECT_EQ(FieldNames(0x317398a0), (names{"(base)", "allowedDeviceConnections", "allowedWiFiConnections",
                                            "blockedDeviceConnections", "lastBlockedDeviceConnectionDatetime",
                                            "blockedWiFiConnections", "lastBlockedWiFiConnectionDatetime"}));
}

// Code and flags words of the fields that show each kind of member, the signed ones and the
// times that are plain numbers among them.
TEST(StatisticsRecords, DescribeEachKindOfMember) {
  // Each row is serId, field name, code and flags. Times come in two kinds: 0x27, the datetime_t
  // code, for timeStart or lastAttack, and 0x13 with no flags, a plain unsigned 64-bit number, for
  // fields such as lastDetectDate. Signed fields carry 0x1000, so failureReason is a signed 32-bit
  // value and elapsedDuration a signed 64-bit one. Nested records use their serId, with 0x20010000
  // when held by value and 0x12000 when held as a vector.
  const schema_test::FieldKind expected[] = {
      {0xf56bf4c1, "timeStart", 0x27, 0},
      {0xaba23efc, "failureReason", 0x12, 0x1000},
      {0xaba23efc, "elapsedDuration", 0x13, 0x1000},
      {0xaba23efc, "remainingDuration", 0x13, 0x1000},
      {0x5e15f2fd, "operationResult", 0x12, 0x1000},
      {0x9fd1bc0a, "operationResult", 0x12, 0x1000},
      {0x5e15f2fd, "objectId", 0x13, 0},
      {0x5e15f2fd, "md5FileHash", 0x0f, 0x2000},
      {0x9c56d4b6, "standardOut", 0x21, 0},
      {0xf1a1ed91, "conversionPercent", 0x0f, 0},
      {0xdb2b7dd4, "remotePort", 0x11, 0},
      {0xdb2b7dd4, "remoteIp", 0x3426c88e, 0x20010000},
      {0x714b6d35, "openedPorts", 0xdb2b7dd4, 0x12000},
      {0x2a6b92d4, "volumeStatuses", 0xef8713e9, 0x12000},
      {0x5dfd9530, "statistics", 0x31319b1c, 0x20010000},
      {0xaa1e97fd, "deviceCounters", 0x93133fdc, 0x20010000},
      {0x317398a0, "lastBlockedDeviceConnectionDatetime", 0x13, 0},
      {0xc8ff9d26, "lastDetectDate", 0x13, 0},
      {0x7d3ecad0, "testModeLastBlockedDate", 0x13, 0},
      {0x85177074, "lastRuleDetectedDateTime", 0x27, 0},
      {0x5ecf1380, "lastAttack", 0x27, 0},
      {0x9f3b0be1, "lastRuleDetectedDateTime", 0x27, 0},
  };
  EXPECT_TRUE(schema_test::KindsAre(expected));
}

// Same fields as the shared address, but a structure of its own.
TEST(StatisticsRecords, AddressIsSeparateFromTheSharedOne) {
  // The statistics IpAddress has a descriptor of its own, with fields octets and zoneIPv6,
  // distinct from the main table's shared one. The shared serId is not found in the statistics
  // table.
  const StructDescriptor& address = descriptor(0x3426c88e);
  const StructDescriptor* const shared = schema::MainTable().Find(0x32189f19);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(&address, shared);
  EXPECT_EQ(FieldNames(0x3426c88e), (std::vector<std::string_view>{"octets", "zoneIPv6"}));
  EXPECT_EQ(schema::StatisticsTable().Find(0x32189f19), nullptr);
}

TEST(StatisticsRecords, DefaultsAreZeroExceptTheBitlockerVolume) {
  // BitlockerVolumeStatus starts with state 1, conversionPercent 100 and its strings empty.
  const stats::BitlockerVolumeStatus volume;
  EXPECT_EQ(volume.state, 1u);
  EXPECT_EQ(volume.conversionPercent, 100);
  EXPECT_TRUE(volume.volumeId.empty() && volume.letter.empty() && volume.label.empty());

  // The report is checked down through its nested records, statistics, source, product, rules and
  // score, to show that the zero defaults reach every level.
  const stats::OvalScanTaskReport report;
  EXPECT_TRUE(report.result.empty());
  EXPECT_TRUE(report.statistics.source.productName.empty());
  EXPECT_EQ(report.statistics.source.definitionCount, 0u);
  EXPECT_TRUE(report.statistics.product.vendor.empty());
  EXPECT_TRUE(report.statistics.definitions.empty());
  EXPECT_EQ(report.statistics.rules.score.maximum, 0u);
  EXPECT_TRUE(report.statistics.rules.profiles.empty());
}

// Every member of every default statistics record is zero, false or empty, but for two.
TEST(StatisticsRecords, CreatedDefaultsAreZeroButForTheBitlockerVolume) {
  // Only the Bitlocker volume row gets a non-zero member list. Every other row passes an empty
  // one, meaning all its members are zero, false or empty, so a record added to the table is
  // covered without editing this test.
  const schema_test::Members volume = {{"state", 1}, {"conversionPercent", 100}};
  for (const auto& row : schema::StatisticsTable().rows()) {
    EXPECT_TRUE(schema_test::HasDefaults({row.serId, row.serId == 0xef8713e9 ? volume : schema_test::Members{}}));
  }
}

// The type operations give the same defaults, whatever table a host reaches them through.
TEST(StatisticsRecords, CreatedInstancesCarryTheDefaults) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  // Create with a null source gives the same defaults as the constructor, and the instance is
  // released with Destroy and then Free, in that order.
  const qor::TypeOps* const ops = descriptor(0xef8713e9).typeOps;
  auto* const volume = static_cast<stats::BitlockerVolumeStatus*>(ops->Create(nullptr, allocator.get()));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->state, 1u);
  EXPECT_EQ(volume->conversionPercent, 100);
  ops->Destroy(volume);
  allocator->Free(volume);

  stats::DiskEncryption encryption;
  uint32_t size = 0;
  const FieldDescriptor& volumes = FieldOf(0x2a6b92d4, "volumeStatuses");
  // The vector is reached by adding the field's offset to the instance's address, then through the
  // field's accessor. Resize and Size return 0 on success.
  void* const vector = reinterpret_cast<char*>(&encryption) + volumes.offset;
  ASSERT_EQ(volumes.accessor()->Resize(vector, 2), 0);
  ASSERT_EQ(volumes.accessor()->Size(vector, &size), 0);
  ASSERT_EQ(size, 2u);
  // The new elements carry the Bitlocker defaults, state 1 and 100 percent, so growing the vector
  // builds default records rather than zeroed memory.
  EXPECT_EQ(encryption.volumeStatuses[1].state, 1u);
  EXPECT_EQ(encryption.volumeStatuses[1].conversionPercent, 100);
  // The counting allocator is back at zero: the volume was freed, and the resize took nothing from
  // it.
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(StatisticsRecords, TraitsGiveTheSerIds) {
  // Each trait matches its table row, and the descriptor sizes equal sizeof, so the C++ layout and
  // the descriptor cannot differ without failing here.
  EXPECT_EQ(schema::ser_id_v<stats::Common>, 0xf56bf4c1u);
  EXPECT_EQ(schema::ser_id_v<stats::IpAddress>, 0x3426c88eu);
  EXPECT_EQ(schema::ser_id_v<stats::PerfAnalyzer>, 0xde75c393u);
  EXPECT_EQ(descriptor(0xde75c393).size, sizeof(stats::PerfAnalyzer));
  EXPECT_EQ(descriptor(0xaa1e97fd).size, sizeof(stats::SimOnDemandStatistics));
}

}  // namespace
