/*
 * Tests the statistics converters for nested product records (disk encryption, file encryption,
 * OVAL scan reports, firewall and performance analyzer) in both directions. A read builds a
 * product record, converts it with Forward and inspects the result through Held. A write fills a
 * statistics structure, wraps it with Hold and writes it into a product record with Back.
 * Round-trip tests compare the Json of a fresh Forward over the written record with the Json of
 * the first conversion. The last test repeats writes and reads while the host allocator fails one
 * allocation after another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qor/datetime_error.h"
#include "qor/exception/exception.h"
#include "statistics_fixture.h"

namespace {

// Empty subclass so these tests run on the StatisticsTest fixture under their own suite name.
class NestedStatistics : public StatisticsTest {};

// File name that CheckFailedException reports for checks raised in the firewall converter; the
// failure tests compare e.file() against it.
const char firewall_file[] = "components/compatibility_layer/orvo_selv/lib/converters/statistics/firewall_statistics_converter";

// Builds a blob from a byte list so an expected address can be compared with an octets field in
// one step, e.g. Octets({10, 0, 0, 1}).
qor::blob_t Octets(std::vector<uint8_t> bytes) {
  qor::blob_t octets;
  octets.append(bytes.begin(), bytes.end());
  return octets;
}

// Appends one drive with a fixed serial, name and 42 percent done, so a test varies only kind,
// state and operation; returns the appended drive so callers can change it further.
cFdeDriveRecord& AddDrive(cStruct9FFF6000& record, uint32_t kind, uint32_t state, uint32_t operation) {
  cFdeDriveRecord& drive = *record.m_drives.append();
  drive.m_serialId = cStringObj(u"SN-1");
  drive.m_friendlyName = cStringObj(u"Disk");
  drive.m_kind = kind;
  drive.m_state = state;
  drive.m_operation = operation;
  drive.m_percentDone = 42;
  return drive;
}

TEST_F(NestedStatistics, DiskEncryptionSortsDrivesByKindAndMapsTheirStates) {
  // Each row holds a drive's source kind, state and operation, then what the converter must
  // produce: which list the drive lands in, its conversion state and its operation. Kind 1 lands
  // in the removable list, kinds 0 and 2 in the fixed one; states 3, 4, 5 and 6 become 1 to 4
  // while 0 and 2 become 0; operations 0 and 1 become 1 and 2 while 2 and 7 become 0.
  const struct {
    uint32_t kind;
    uint32_t state;
    uint32_t operation;
    bool removable;
    uint32_t conversionState;
    uint32_t convertedOperation;
  } rows[] = {{1, 3, 0, true, 1, 1}, {0, 4, 1, false, 2, 2}, {2, 5, 2, false, 3, 0},
              {1, 6, 7, true, 4, 0}, {0, 2, 0, false, 0, 1}, {0, 0, 1, false, 0, 2}};
  cStruct9FFF6000 record;
  for (const auto& row : rows) AddDrive(record, row.kind, row.state, row.operation);
  cFdeVolumeRecord& volume = *record.m_volumes.append();
  volume.m_letter = cStringObj(u"C:\\");
  volume.m_label = cStringObj(u"System");
  volume.m_volumeId = cStringObj(u"\\\\?\\Volume{1}");
  volume.m_protectionState = 7;
  // 0x164 does not fit a byte; only its low byte, 0x64, is expected in conversionPercent.
  volume.m_percentDone = 0x164;
  cFdeVolumeRecord& short_letter = *record.m_volumes.append();
  // A letter without a colon stays as it is ("D"), while "C:\\" above comes out as "C:".
  short_letter.m_letter = cStringObj(u"D");
  short_letter.m_protectionState = 0;

  const qor::anydescrptr_holder_t converted = Forward(record);
  const auto& disk = Held<Statistics::DiskEncryption>(converted);
  // Pointers are collected in list order so the loop below can walk both lists side by side.
  std::vector<const Statistics::FdeDriveStatus*> removable, fixed;
  for (const auto& status : disk.removableDriveStatuses) removable.push_back(&status);
  for (const auto& status : disk.fixedDriveStatuses) fixed.push_back(&status);
  ASSERT_EQ(removable.size(), 2u);
  ASSERT_EQ(fixed.size(), 4u);
  // r and f advance only for their own list, so the test also proves that drives keep their source
  // order inside each list.
  size_t r = 0, f = 0;
  for (const auto& row : rows) {
    const Statistics::FdeDriveStatus& status = row.removable ? *removable[r++] : *fixed[f++];
    EXPECT_EQ(status.conversionState, row.conversionState) << row.state;
    EXPECT_EQ(status.operation, row.convertedOperation) << row.operation;
    EXPECT_EQ(status.conversionPercent, 42);
    EXPECT_EQ(Text(status.serialId), u"SN-1");
    EXPECT_EQ(Text(status.friendlyName), u"Disk");
  }
  ASSERT_EQ(disk.volumeStatuses.size(), 2u);
  EXPECT_EQ(Text(disk.volumeStatuses[0].letter), u"C:");
  EXPECT_EQ(Text(disk.volumeStatuses[0].label), u"System");
  EXPECT_EQ(Text(disk.volumeStatuses[0].volumeId), u"\\\\?\\Volume{1}");
  EXPECT_EQ(disk.volumeStatuses[0].state, 1u);
  EXPECT_EQ(disk.volumeStatuses[0].conversionPercent, 0x64) << "the low byte";
  EXPECT_EQ(Text(disk.volumeStatuses[1].letter), u"D");
  EXPECT_EQ(disk.volumeStatuses[1].state, 0u);
}

// Writing back a disk record keeps only the volumes: the drive in the statistics and the drive
// already in the record both vanish, and the record's own volume is replaced.
TEST_F(NestedStatistics, DiskEncryptionWrittenBackKeepsVolumesAndNoDrives) {
  Statistics::DiskEncryption disk{};
  Statistics::FdeDriveStatus& drive = disk.fixedDriveStatuses.emplace_back();
  drive.serialId = qor::string16_t(u"dropped");
  // The texts come from fixed-size buffers: each runs up to its first zero unit.
  using namespace std::string_literals;
  const struct {
    std::u16string letter, label, volumeId;
  } volumes[] = {{u"C:", u"label", u"id"}, {u"E:\0\0"s, u"label\0\0\0"s, u"id\0stale"s}};
  for (const auto& text : volumes) {
    Statistics::BitlockerVolumeStatus& volume = disk.volumeStatuses.emplace_back();
    // The explicit length keeps the embedded zeros inside the string handed to the converter.
    volume.letter = qor::string16_t(text.letter.data(), static_cast<uint32_t>(text.letter.size()));
    volume.label = qor::string16_t(text.label.data(), static_cast<uint32_t>(text.label.size()));
    volume.volumeId = qor::string16_t(text.volumeId.data(), static_cast<uint32_t>(text.volumeId.size()));
    // State 5 is expected back as protection state 1, and the percent of 80 unchanged.
    volume.state = 5;
    volume.conversionPercent = 80;
  }
  cStruct9FFF6000 record;
  AddDrive(record, 0, 3, 0);
  // This pre-existing Z: volume must not survive the write; the count check below expects only the
  // two written volumes.
  record.m_volumes.append()->m_letter = cStringObj(u"Z:");
  Back(Hold(disk), record);
  EXPECT_EQ(record.m_drives.count(), 0u);
  ASSERT_EQ(record.m_volumes.count(), 2u);
  EXPECT_EQ(Text(record.m_volumes[0].m_letter), u"C:");
  EXPECT_EQ(Text(record.m_volumes[1].m_letter), u"E:");
  for (const uint32_t i : {0u, 1u}) {
    EXPECT_EQ(Text(record.m_volumes[i].m_label), u"label") << i;
    EXPECT_EQ(Text(record.m_volumes[i].m_volumeId), u"id") << i;
  }
  EXPECT_EQ(record.m_volumes[1].m_protectionState, 1u);
  EXPECT_EQ(record.m_volumes[1].m_percentDone, 80u);
  // The written volume must report this serialization id.
  EXPECT_EQ(record.m_volumes[0].GetSerId(), 0x06627ad8u);
}

// A duration is a span of seconds in ticks, days included; spans past what a time stamp
// holds are refused as the time conversion refuses them.
TEST_F(NestedStatistics, FileEncryptionDurations) {
  // Each row gives elapsed seconds and either the ticks expected or a refusal. Ticks are seconds
  // times 10,000,000: 59 gives 590,000,000, and 90,000 seconds, more than a day, gives
  // 900,000,000,000. 922,337,203,685 seconds is the largest that still fits in int64 ticks; one
  // more second, or its negative, overflows and must be refused.
  const struct {
    int64_t seconds;
    bool refused;
    int64_t ticks;
  } rows[] = {{59, false, 590'000'000},
              {90'000, false, 900'000'000'000},
              {0, false, 0},
              {-3600, false, -36'000'000'000},
              {922'337'203'685, false, 9'223'372'036'850'000'000},
              {922'337'203'686, true, 0},
              {-922'337'203'686, true, 0}};
  // A fresh record per row, so a refused row cannot leave state behind for the next one.
  for (const auto& row : rows) {
    cStructA1BD6000 record;
    cFleDriveRecord& drive = *record.m_drives.append();
    drive.m_instanceId = cStringObj(u"vol-1");
    drive.m_currentFile = cStringObj(u"C:\\a.doc");
    drive.m_state = 2;
    // A negative failure reason checks that the sign survives the conversion.
    drive.m_failureReason = -7;
    drive.m_elapsedSeconds = row.seconds;
    // One remaining second must come out as the fixture's one-second tick count.
    drive.m_remainingSeconds = 1;
    drive.m_percentDone = 30;
    drive.m_filesLeft = 12;
    try {
      const qor::anydescrptr_holder_t converted = Forward(record);
      EXPECT_FALSE(row.refused) << row.seconds;
      const Statistics::FleDriveStatus& status = Held<Statistics::FileEncryption>(converted).driveStatuses[0];
      EXPECT_EQ(status.elapsedDuration, row.ticks) << row.seconds;
      EXPECT_EQ(status.remainingDuration, second);
      // Source state 2 maps to conversion state 4, as the state table in the next test also shows.
      EXPECT_EQ(status.conversionState, 4u);
      EXPECT_EQ(status.failureReason, -7);
      EXPECT_EQ(status.completionPercent, 30u);
      EXPECT_EQ(status.numberFilesLeft, 12u);
      EXPECT_EQ(Text(status.instanceId), u"vol-1");
      EXPECT_EQ(Text(status.currentEncryptingFile), u"C:\\a.doc");
    } catch (const qor::datetime::TimeSystemError& e) {
      EXPECT_TRUE(row.refused) << row.seconds;
      EXPECT_EQ(e.result(), qor::results::invalid_argument);
    }
  }
}

TEST_F(NestedStatistics, FileEncryptionStates) {
  // Pairs of source state and expected conversion state; 4, outside the mapped states, falls back
  // to 0 like state 0.
  const uint32_t states[][2] = {{0, 0}, {1, 2}, {2, 4}, {3, 3}, {4, 0}};
  cStructA1BD6000 record;
  // Only m_state is set, so the other drive fields stay at their defaults.
  for (const auto& state : states) record.m_drives.append()->m_state = state[0];
  const qor::anydescrptr_holder_t converted = Forward(record);
  const auto& drives = Held<Statistics::FileEncryption>(converted).driveStatuses;
  ASSERT_EQ(drives.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(drives[i].conversionState, states[i][1]) << states[i][0];
}

TEST_F(NestedStatistics, OvalReportCopiesTheResultAndFillsItsStatistics) {
  cStruct7CBF4770 report;
  report.m_lastResult = 9;
  const uint8_t result_bytes[] = {'<', 'x', '/', '>'};
  report.m_result.append(std::begin(result_bytes), std::end(result_bytes));
  report.m_sourceProductName = qor::string16_t(u"scanner");
  report.m_sourceProductVersion = qor::string16_t(u"1.2");
  report.m_sourceSchemaVersion = qor::string16_t(u"5.11");
  report.m_sourceTimestamp = qor::string16_t(u"2026-01-01");
  report.m_definitionCount = 2;
  report.m_productTimestamp = qor::string16_t(u"2026-02-02");
  // Each definition's six counts are class * 10 + index, so class 3 holds 30 to 35 and class 7
  // holds 70 to 75; the checks below pick passCount from index 0, notApplicableCount from index 5
  // and notEvaluatedCount from index 4.
  for (const uint32_t definition_class : {3u, 7u}) {
    cOvalDefinitionRecord& definition = report.m_definitions.emplace_back();
    definition.m_class = definition_class;
    for (uint32_t i = 0; i < 6; ++i) definition.m_counts[i] = definition_class * 10 + i;
  }
  report.m_scoreSystem = qor::string16_t(u"urn:xccdf:scoring:default");
  // Rule counts run 100 to 109 by index: score takes index 0, maximum 1, passCount 2,
  // notCheckedCount 6 and informationalCount 9.
  for (uint32_t i = 0; i < 10; ++i) report.m_ruleCounts[i] = 100 + i;
  report.m_profiles.push_back(qor::string16_t(u"baseline"));
  report.m_profiles.push_back(qor::string16_t(u"strict"));

  const qor::anydescrptr_holder_t converted = Forward(report);
  const auto& oval = Held<Statistics::OvalScanTaskReport>(converted);
  // The result bytes must be copied one for one.
  EXPECT_EQ(std::vector<uint8_t>(oval.result.begin(), oval.result.end()), std::vector<uint8_t>({'<', 'x', '/', '>'}));
  const Statistics::OvalScanStatistics& s = oval.statistics;
  EXPECT_EQ(Text(s.source.productName), u"scanner");
  EXPECT_EQ(Text(s.source.productVersion), u"1.2");
  EXPECT_EQ(Text(s.source.schemaVersion), u"5.11");
  EXPECT_EQ(Text(s.source.timestamp), u"2026-01-01");
  EXPECT_EQ(s.source.definitionCount, 2u);
  EXPECT_EQ(Text(s.product.timestamp), u"2026-02-02");
  // Only the product timestamp is copied into product; its name stays empty.
  EXPECT_TRUE(s.product.productName.empty());
  ASSERT_EQ(s.definitions.size(), 2u);
  EXPECT_EQ(s.definitions[0].definitionClass, 3u);
  EXPECT_EQ(s.definitions[0].passCount, 30u);
  EXPECT_EQ(s.definitions[0].notApplicableCount, 35u);
  // An unknown class is mapped to 0 while its counts are still copied.
  EXPECT_EQ(s.definitions[1].definitionClass, 0u) << "class 7 is none of the five";
  EXPECT_EQ(s.definitions[1].notEvaluatedCount, 74u);
  EXPECT_EQ(Text(s.rules.score.system), u"urn:xccdf:scoring:default");
  EXPECT_EQ(s.rules.score.score, 100u);
  EXPECT_EQ(s.rules.score.maximum, 101u);
  EXPECT_EQ(s.rules.passCount, 102u);
  EXPECT_EQ(s.rules.notCheckedCount, 106u);
  EXPECT_EQ(s.rules.informationalCount, 109u);
  ASSERT_EQ(s.rules.profiles.size(), 2u);
  EXPECT_EQ(Text(s.rules.profiles[1].name), u"strict");
}

void SetIpV6(cIpAddressStruct& address, const uint8_t (&octets)[16], const char16_t* zone) {
  address.m_version = 6;
  // The product keeps the address as one little-endian 128-bit number.
  for (int i = 0; i < 16; ++i) address.m_ipv6.m_address[i] = octets[15 - i];
  address.m_ipv6.m_zone = cStringObj(zone);
}

constexpr uint8_t link_local[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0x44, 0x55};

// Builds one application with one connection, whose remote address is IPv4 and whose local address
// is IPv6 with a zone, plus one opened port that sets only its local port; returns the application
// so tests can alter it.
cFwApplicationRecord& AddApplication(cStructBF8D1600& record) {
  cFwApplicationRecord& application = *record.m_applications.append();
  application.m_pid = 4242;
  application.m_uniquePid = 0x1234567890ull;
  application.m_image = cStringObj(u"C:\\app.exe");
  cFwConnectionRecord& connection = *application.m_connections.append();
  connection.m_proto = 6;
  connection.m_direction = 1;
  connection.m_remotePort = 443;
  connection.m_localPort = 50000;
  connection.m_remoteIp.m_version = 4;
  // The word 0x0A000001 reads as octets 10, 0, 0, 1, high byte first, as the forward test expects.
  connection.m_remoteIp.m_ipv4 = 0x0A000001;
  SetIpV6(connection.m_localIp, link_local, u"eth0");
  connection.m_activeTime = 30;
  // 2^40 checks that byte counts keep all 64 bits.
  connection.m_inBytes = 1ull << 40;
  connection.m_outBytes = 7;
  application.m_openedPorts.append()->m_localPort = 53;
  return application;
}

TEST_F(NestedStatistics, FirewallAddressesBothWays) {
  cStructBF8D1600 record;
  record.m_timeStart = 5;
  AddApplication(record);
  const qor::anydescrptr_holder_t converted = Forward(record);
  const auto& firewall = Held<Statistics::Firewall>(converted);
  // Record times are seconds since the Unix epoch and come out as ticks from the fixture's epoch
  // constant.
  EXPECT_EQ(firewall.timeStart, unix_epoch_ticks + 5 * second);
  ASSERT_EQ(firewall.appStatistics.size(), 1u);
  const Statistics::AppStatistics& application = firewall.appStatistics[0];
  EXPECT_EQ(application.pid, 4242u);
  EXPECT_EQ(application.uniquePid, 0x1234567890ull);
  EXPECT_EQ(Text(application.image), u"C:\\app.exe");
  ASSERT_EQ(application.openedPorts.size(), 1u);
  EXPECT_EQ(application.openedPorts[0].localPort, 53);
  // The opened port never sets an address version, so its remote address converts to no octets at
  // all.
  EXPECT_TRUE(application.openedPorts[0].remoteIp.octets.empty());
  ASSERT_EQ(application.connections.size(), 1u);
  const Statistics::FwConnection& connection = application.connections[0];
  EXPECT_EQ(connection.proto, 6);
  EXPECT_EQ(connection.direction, 1);
  EXPECT_EQ(connection.remotePort, 443);
  EXPECT_EQ(connection.localPort, 50000);
  EXPECT_EQ(connection.remoteIp.octets, Octets({10, 0, 0, 1}));
  EXPECT_TRUE(connection.remoteIp.zoneIPv6.empty());
  // The expected octets are in network order, undoing the reversal SetIpV6 applied.
  EXPECT_EQ(connection.localIp.octets, Octets(std::vector<uint8_t>(std::begin(link_local), std::end(link_local))));
  EXPECT_EQ(Text(connection.localIp.zoneIPv6), u"eth0");
  EXPECT_EQ(connection.activeTime, 30u);
  EXPECT_EQ(connection.inBytes, 1ull << 40);
  EXPECT_EQ(connection.outBytes, 7u);

  cStructBF8D1600 written;
  Back(converted, written);
  ASSERT_EQ(written.m_applications.count(), 1u);
  const cFwConnectionRecord& back = written.m_applications[0].m_connections[0];
  EXPECT_EQ(back.m_remoteIp.m_version, 4u);
  EXPECT_EQ(back.m_remoteIp.m_ipv4, 0x0A000001u);
  EXPECT_EQ(back.m_localIp.m_version, 6u);
  // Comparing the raw 16 bytes proves that the write reverses the octets back into the record's
  // order.
  EXPECT_EQ(std::memcmp(back.m_localIp.m_ipv6.m_address, record.m_applications[0].m_connections[0].m_localIp.m_ipv6.m_address, 16), 0);
  EXPECT_EQ(Text(back.m_localIp.m_ipv6.m_zone), u"eth0");
  // The written application and connection must carry these serialization ids.
  EXPECT_EQ(written.m_applications[0].GetSerId(), 0xbf8d1500u);
  EXPECT_EQ(back.GetSerId(), 0xbf8d2200u);
  // Reading the written record again must give the same statistics as the first read.
  EXPECT_EQ(Json(Forward(written)), Json(converted));
}

TEST_F(NestedStatistics, FirewallAddressFailures) {
  cStructBF8D1600 record;
  // Version 5 is neither 4 nor 6, so the read must stop with a check failure naming the version.
  AddApplication(record).m_connections[0].m_remoteIp.m_version = 5;
  try {
    Forward(record);
    ADD_FAILURE() << "version 5 read";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), firewall_file);
    // The check's line, file and message are all pinned, so a change to that check in the
    // converter shows up here.
    EXPECT_EQ(e.line(), 26);
    EXPECT_EQ(e.message(), qor::string16_t(u" - 5!"));
  }

  Statistics::Firewall firewall{};
  // lastResult is set so a partial write would be visible in the kept record.
  firewall.lastResult = 1;
  Statistics::AppStatistics& application = firewall.appStatistics.emplace_back();
  application.connections.emplace_back().remoteIp.octets = Octets({1, 2, 3, 4});
  // The first connection's four octets are valid; the second's six are not and must abort the
  // whole write.
  application.connections.emplace_back().localIp.octets = Octets({1, 2, 3, 4, 5, 6});
  cStructBF8D1600 kept;
  AddApplication(kept);
  try {
    Back(Hold(firewall), kept);
    ADD_FAILURE() << "6 octets written";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_STREQ(e.file(), firewall_file);
    EXPECT_EQ(e.line(), 52);
    EXPECT_EQ(e.message(), qor::string16_t(u" Unexpected number of octets : 6!"));
  }
  // The failed write must leave the record as it was: the old result, and the one application with
  // pid 4242.
  EXPECT_EQ(kept.m_lastResult, 0u) << "a bad address leaves the record as it was";
  ASSERT_EQ(kept.m_applications.count(), 1u);
  EXPECT_EQ(kept.m_applications[0].m_pid, 4242u);
}

// The zone comes from a fixed-size buffer as the image does: both run up to their first zero
// unit, whatever stale text follows it.
TEST_F(NestedStatistics, FirewallZoneRunsUpToItsFirstZeroAsTheImageDoes) {
  using namespace std::string_literals;
  // Builds a string with its full length, embedded zeros included, so the converter receives the
  // stale text after the zero.
  const auto text = [](const std::u16string& units) {
    return qor::string16_t(units.data(), static_cast<uint32_t>(units.size()));
  };
  const qor::blob_t ipv6 = Octets(std::vector<uint8_t>(std::begin(link_local), std::end(link_local)));
  Statistics::Firewall firewall{};
  Statistics::AppStatistics& application = firewall.appStatistics.emplace_back();
  application.image = text(u"C:\\app.exe\0stale"s);
  Statistics::FwConnection& connection = application.connections.emplace_back();
  connection.localIp.octets = ipv6;
  connection.localIp.zoneIPv6 = text(u"eth0\0stale"s);
  connection.remoteIp.octets = ipv6;
  // A zone starting with a zero unit must be written as empty, even though text follows it.
  connection.remoteIp.zoneIPv6 = text(u"\0eth1"s);
  Statistics::FwConnection& port = application.openedPorts.emplace_back();
  port.localIp.octets = ipv6;
  // Trailing zeros alone are cut the same way.
  port.localIp.zoneIPv6 = text(u"eth2\0\0"s);
  cStructBF8D1600 record;
  Back(Hold(firewall), record);
  ASSERT_EQ(record.m_applications.count(), 1u);
  const cFwApplicationRecord& written = record.m_applications[0];
  EXPECT_EQ(Text(written.m_image), u"C:\\app.exe");
  EXPECT_EQ(Text(written.m_connections[0].m_localIp.m_ipv6.m_zone), u"eth0");
  EXPECT_EQ(Text(written.m_connections[0].m_remoteIp.m_ipv6.m_zone), u"");
  EXPECT_EQ(Text(written.m_openedPorts[0].m_localIp.m_ipv6.m_zone), u"eth2");
}

// The statistics keep the address version in the low byte of its word; the bytes above it
// carry nothing.
TEST_F(NestedStatistics, FirewallAddressVersionIsItsLowByte) {
  cStructBF8D1600 record;
  cFwConnectionRecord& connection = AddApplication(record).m_connections[0];
  // Low bytes 4 and 6 are read as IPv4 and IPv6 whatever the higher bytes hold.
  connection.m_remoteIp.m_version = 0x104;
  connection.m_localIp.m_version = 0xABCDEF06;
  cFwConnectionRecord& none = *record.m_applications[0].m_connections.append();
  // Low byte 0 in both words means no address, and both sides convert to empty octets.
  none.m_remoteIp.m_version = 0x100;
  none.m_localIp.m_version = 0x200;
  const qor::anydescrptr_holder_t converted = Forward(record);
  const Statistics::AppStatistics& application = Held<Statistics::Firewall>(converted).appStatistics[0];
  ASSERT_EQ(application.connections.size(), 2u);
  EXPECT_EQ(application.connections[0].remoteIp.octets, Octets({10, 0, 0, 1}));
  EXPECT_EQ(application.connections[0].localIp.octets,
            Octets(std::vector<uint8_t>(std::begin(link_local), std::end(link_local))));
  EXPECT_EQ(Text(application.connections[0].localIp.zoneIPv6), u"eth0");
  EXPECT_TRUE(application.connections[1].remoteIp.octets.empty());
  EXPECT_TRUE(application.connections[1].localIp.octets.empty());

  // Low byte 5 fails even though the higher bytes differ from the earlier failure test.
  connection.m_remoteIp.m_version = 0x405;
  try {
    Forward(record);
    ADD_FAILURE() << "version byte 5 read";
  } catch (const qor::CheckFailedException& e) {
    EXPECT_EQ(e.line(), 26);
    // The message shows 5, the byte read, not the whole word 0x405.
    EXPECT_EQ(e.message(), qor::string16_t(u" - 5!")) << "the message names the byte read";
  }
}

TEST_F(NestedStatistics, FirewallWrittenBackTwiceHoldsEachApplicationOnce) {
  cStructBF8D1600 source;
  AddApplication(source);
  // The second application's pid tells the two apart after the write.
  AddApplication(source).m_pid = 7;
  const qor::anydescrptr_holder_t converted = Forward(source);
  cStructBF8D1600 record;
  // The record starts with an application of its own, which the write must replace.
  AddApplication(record).m_pid = 1;
  Back(converted, record);
  // A second write of the same data must not append the applications again.
  Back(converted, record);
  ASSERT_EQ(record.m_applications.count(), 2u);
  EXPECT_EQ(record.m_applications[0].m_pid, 4242u);
  EXPECT_EQ(record.m_applications[1].m_pid, 7u);
}

TEST_F(NestedStatistics, PerfAnalyzerBothWays) {
  cStructEC68653B record;
  record.m_timeFinish = 9;
  record.m_id = qor::string16_t(u"run-1");
  cPerfProcessRecord& process = *record.m_processes.append();
  process.m_path = qor::string16_t(u"C:\\p.exe");
  process.m_hash = qor::string16_t(u"ab");
  process.m_duration = 3;
  process.m_count = 4;
  // 2^33 and 2^35 below check that sizes keep more than 32 bits.
  process.m_size = 1ull << 33;
  cPerfFileRecord& file = *record.m_files.append();
  file.m_path = qor::string16_t(u"C:\\f.dll");
  file.m_size = 17;
  record.m_totalFiles = 1;
  record.m_totalFileSize = 1ull << 35;
  record.m_totalFileDuration = 2;
  record.m_totalProcesses = 3;
  record.m_totalProcessDuration = 4;
  const qor::anydescrptr_holder_t converted = Forward(record);
  const auto& perf = Held<Statistics::PerfAnalyzer>(converted);
  // The finish time gets the same epoch-seconds-to-ticks conversion as the firewall start time.
  EXPECT_EQ(perf.timeFinish, unix_epoch_ticks + 9 * second);
  EXPECT_EQ(Text(perf.id), u"run-1");
  ASSERT_EQ(perf.processes.size(), 1u);
  EXPECT_EQ(Text(perf.processes[0].path), u"C:\\p.exe");
  EXPECT_EQ(Text(perf.processes[0].hash), u"ab");
  EXPECT_EQ(perf.processes[0].duration, 3u);
  EXPECT_EQ(perf.processes[0].count, 4u);
  EXPECT_EQ(perf.processes[0].processedSize, 1ull << 33);
  ASSERT_EQ(perf.files.size(), 1u);
  EXPECT_EQ(perf.files[0].size, 17u);
  EXPECT_EQ(perf.totalFileSize, 1ull << 35);
  EXPECT_EQ(perf.totalProcessDuration, 4u);

  cStructEC68653B written;
  // Two stale processes are placed in the record so the write must replace the list, not extend
  // it.
  written.m_processes.append();
  written.m_processes.append();
  Back(converted, written);
  EXPECT_EQ(written.m_processes.count(), 1u) << "the lists are replaced";
  // The written process and file must carry these serialization ids.
  EXPECT_EQ(written.m_processes[0].GetSerId(), 0xba7b3e4eu);
  EXPECT_EQ(written.m_files[0].GetSerId(), 0x07cb32a8u);
  EXPECT_EQ(Json(Forward(written)), Json(converted));
}

// A product record that each run of a sweep builds anew.
template <typename Record>
struct Rebuilt final : Record {};

TEST_F(NestedStatistics, EachFailedAllocationGivesBadAllocAndLeavesTheRecordAsItWas) {
  cStructBF8D1600 firewall_source;
  AddApplication(firewall_source);
  // The long image, like the long label and identifiers below, gives the written strings more to
  // allocate.
  AddApplication(firewall_source).m_image = cStringObj(u"C:\\a much longer image path than the inline buffer.exe");
  const qor::anydescrptr_holder_t firewall = Forward(firewall_source);
  std::optional<Rebuilt<cStructBF8D1600>> firewall_record;
  // emplace constructs the record anew before each run of the sweep, with one application of pid 1
  // for the write to replace.
  const auto fresh_firewall = [&] { AddApplication(firewall_record.emplace()).m_pid = 1; };
  fresh_firewall();
  // The sweep expects the record's Json to equal firewall_before after any failed run and
  // firewall_after after a run that succeeds.
  const std::string firewall_before = Json(Forward(*firewall_record));
  const std::string firewall_after = Json(firewall);
  // The sweep gets the allocator, the rebuild step, the write under test and the two checks; its
  // heap count must be above zero, so the write did allocate and its failures were exercised.
  EXPECT_GT(FailEachAllocationInTurn(
                *host_.allocator, fresh_firewall, [&] { Back(firewall, *firewall_record); },
                [&] { return Json(Forward(*firewall_record)) == firewall_before; },
                [&] { return Json(Forward(*firewall_record)) == firewall_after; })
                .heap,
            0u);

  Statistics::DiskEncryption disk{};
  for (const char16_t* letter : {u"C:", u"D:", u"E:"}) {
    Statistics::BitlockerVolumeStatus& volume = disk.volumeStatuses.emplace_back();
    volume.letter = qor::string16_t(letter);
    volume.label = qor::string16_t(u"a label long enough to leave the inline buffer");
  }
  const qor::anydescrptr_holder_t disk_held = Hold(disk);
  std::optional<Rebuilt<cStruct9FFF6000>> disk_record;
  // Each fresh disk record holds one drive, which a successful write must remove.
  const auto fresh_disk = [&] { AddDrive(disk_record.emplace(), 1, 3, 0); };
  fresh_disk();
  const std::string disk_before = Json(Forward(*disk_record));
  EXPECT_GT(FailEachAllocationInTurn(
                *host_.allocator, fresh_disk, [&] { Back(disk_held, *disk_record); },
                [&] { return Json(Forward(*disk_record)) == disk_before; },
                [&] { return disk_record->m_volumes.count() == 3u; })
                .heap,
            0u);

  cStructEC68653B perf_source;
  perf_source.m_id = qor::string16_t(u"an identifier longer than sixteen units");
  perf_source.m_processes.append()->m_path = qor::string16_t(u"C:\\Program Files\\process.exe");
  perf_source.m_files.append()->m_hash = qor::string16_t(u"0123456789abcdef0123456789abcdef");
  const qor::anydescrptr_holder_t perf = Forward(perf_source);
  std::optional<Rebuilt<cStructEC68653B>> perf_record;
  // A non-default total shows whether a failed write touched the record.
  const auto fresh_perf = [&] { perf_record.emplace().m_totalFiles = 3; };
  fresh_perf();
  const std::string perf_before = Json(Forward(*perf_record));
  const std::string perf_after = Json(perf);
  EXPECT_GT(FailEachAllocationInTurn(
                *host_.allocator, fresh_perf, [&] { Back(perf, *perf_record); },
                [&] { return Json(Forward(*perf_record)) == perf_before; },
                [&] { return Json(Forward(*perf_record)) == perf_after; })
                .heap,
            0u);

  // Reading leaves the product record alone anyway; what matters is the exception and that
  // nothing leaks.
  ExpectReadFailures(FailEachAllocationOfARead(*host_.allocator, [&] { Forward(firewall_source); }));
  // The disk record read here is whatever the sweep above left in it.
  ExpectReadFailures(FailEachAllocationOfARead(*host_.allocator, [&] { Forward(*disk_record); }));
  ExpectReadFailures(FailEachAllocationOfARead(*host_.allocator, [&] { Forward(perf_source); }));
}

}  // namespace
