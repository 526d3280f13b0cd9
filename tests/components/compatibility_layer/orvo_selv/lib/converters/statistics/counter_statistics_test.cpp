/*
 * Tests conversions between product task statistics records and compatibility statistics
 * structures, forward through Forward and back through Back from the fixture. Each product record
 * begins with a common part (result, percentage, start and finish times) that FillCommon sets and
 * ExpectCommon checks. The start and finish seconds become ticks counted from unix_epoch_ticks.
 * MirroredRows lists record types whose members map one to one; these are checked forward and,
 * where writtenBack is set, by writing back and converting again. Further tests cover scans that
 * share a layout, a flagged last-attack date, records whose common part is not carried, base64
 * output blobs, optional hashes and refused allocations while reading.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "statistics_fixture.h"

namespace {

class CounterStatistics : public StatisticsTest {};

// The product record at 8-23: result 0x80000001, 55 %, started 100 s and finished 200 s
// after 1970.
void FillCommon(cTaskStatistics& record) {
  record.m_lastResult = 0x80000001;
  record.m_percentCompleted = 55;
  record.m_timeStart = 100;
  record.m_timeFinish = 200;
}

void ExpectCommon(const Statistics::Common& common) {
  EXPECT_EQ(common.lastResult, 0x80000001u);
  EXPECT_EQ(common.percentCompleted, 55u);
  // Seconds become ticks: the start of 100 seconds is expected as unix_epoch_ticks plus 100 times
  // second.
  EXPECT_EQ(common.timeStart, unix_epoch_ticks + 100 * second);
  EXPECT_EQ(common.timeFinish, unix_epoch_ticks + 200 * second);
}

// Wraps a row's member filler so that every record also gets the common part. The static_cast down
// to P needs the record passed in to really be a P.
template <typename P>
std::function<void(cTaskStatistics&)> Fill(std::function<void(P&)> members) {
  return [members](cTaskStatistics& record) {
    FillCommon(record);
    members(static_cast<P&>(record));
  };
}

// The structure id is asserted before the cast to C, so a result of another type stops the row
// there instead of being read with the wrong layout.
template <typename C>
std::function<void(const qor::anydescrptr_holder_t&)> Check(std::function<void(const C&)> fields) {
  return [fields](const qor::anydescrptr_holder_t& held) {
    ASSERT_EQ(held.get_anyptr().serId, schema::struct_traits<C>::ser_id);
    const C& converted = *static_cast<const C*>(held.object());
    ExpectCommon(converted);
    fields(converted);
  };
}

// productId selects the record type that Record creates. writtenBack says whether the row also
// goes through Back; only the delete-file row does not.
struct MirroredRow {
  uint32_t productId;
  std::function<void(cTaskStatistics&)> fill;
  std::function<void(const qor::anydescrptr_holder_t&)> check;
  bool writtenBack;
};

// Product statistics whose members continue after the common part as the compatibility
// fields do; the dates are copied as stored.
const std::vector<MirroredRow>& MirroredRows() {
  // Built once on first use and shared by every call.
  static const std::vector<MirroredRow> rows = {
      {0xb8541968, Fill<cStructB8541968>([](auto& r) { r.m_scannedFiles = 11, r.m_invalidFiles = 2; }),
       Check<Statistics::IntegrityCheck>([](const auto& c) {
         EXPECT_EQ(c.scannedFiles, 11u);
         EXPECT_EQ(c.invalidFiles, 2u);
       }),
       true},
      {0xac587bca, Fill<cStructAC587BCA>([](auto& r) { r.m_operationResult = -5; }),
       Check<Statistics::DeleteFileResult>([](const auto& c) { EXPECT_EQ(c.operationResult, -5); }), false},
      {0xdd9e9776,
       Fill<cStructDD9E9776>([](auto& r) { r.m_rulesDetected = 4, r.m_lastRuleDetected = 0x0123456789abcdefull; }),
       Check<Statistics::LogInspector>([](const auto& c) {
         EXPECT_EQ(c.rulesDetected, 4u);
         // A 64-bit value with a different byte in each position, so that a truncated or reordered
         // date would show.
         EXPECT_EQ(c.lastRuleDetectedDateTime, 0x0123456789abcdef);
       }),
       true},
      {0x0bb46000,
       Fill<cStruct0BB46000>([](auto& r) {
         r.m_allowedDeviceConnections = 1, r.m_allowedWiFiConnections = 2, r.m_blockedDeviceConnections = 3;
         r.m_lastBlockedDeviceConnection = 0xfedcba9876543210ull, r.m_blockedWiFiConnections = 5;
         r.m_lastBlockedWiFiConnection = 6;
       }),
       Check<Statistics::DeviceControl>([](const auto& c) {
         EXPECT_EQ(c.allowedDeviceConnections, 1u);
         EXPECT_EQ(c.allowedWiFiConnections, 2u);
         EXPECT_EQ(c.blockedDeviceConnections, 3u);
         EXPECT_EQ(c.lastBlockedDeviceConnectionDatetime, 0xfedcba9876543210ull);
         EXPECT_EQ(c.blockedWiFiConnections, 5u);
         EXPECT_EQ(c.lastBlockedWiFiConnectionDatetime, 6u);
       }),
       true},
      {0xb47900ff, Fill<cStructB47900FF>([](auto& r) { r.m_rulesGenerated = 8, r.m_ruleGenerationErrors = 1; }),
       Check<Statistics::DeviceControlInventoryTask>([](const auto& c) {
         EXPECT_EQ(c.rulesGenerated, 8u);
         EXPECT_EQ(c.ruleGenerationErrors, 1u);
       }),
       true},
      {0xa52837bc,
       Fill<cStructA52837BC>([](auto& r) { r.m_allInvestigated = 7, r.m_okInvestigated = 5, r.m_errorInvestigated = 2; }),
       Check<Statistics::PlcInvestigator>([](const auto& c) {
         EXPECT_EQ(c.allPLCInvestigated, 7u);
         EXPECT_EQ(c.okPLCInvestigated, 5u);
         EXPECT_EQ(c.errorPLCInvestigated, 2u);
       }),
       true},
      {0xb4deb355,
       Fill<cStructB4DEB355>([](auto& r) {
         r.m_okIntegrity = 3, r.m_failIntegrity = 4, r.m_errorIntegrity = 5, r.m_lastDetect = 0x1122334455667788ull;
       }),
       Check<Statistics::PlcChecker>([](const auto& c) {
         EXPECT_EQ(c.okPLCIntegrity, 3u);
         EXPECT_EQ(c.failPLCIntegrity, 4u);
         EXPECT_EQ(c.errorPLCIntegrity, 5u);
         EXPECT_EQ(c.lastDetectDate, 0x1122334455667788ull);
       }),
       true},
      {0xc3b5077f,
       Fill<cStructC3B5077F>([](auto& r) {
         r.m_allowed = 1, r.m_lastAllowed = 2, r.m_blocked = 3, r.m_lastBlocked = 4, r.m_testModeAllowed = 5;
         r.m_testModeLastAllowed = 6, r.m_testModeBlocked = 7, r.m_testModeLastBlocked = 8;
       }),
       Check<Statistics::EnterpriseApplicationControl>([](const auto& c) {
         EXPECT_EQ(c.allowed, 1u);
         EXPECT_EQ(c.lastAllowedDate, 2u);
         EXPECT_EQ(c.blocked, 3u);
         EXPECT_EQ(c.lastBlockedDate, 4u);
         EXPECT_EQ(c.testModeAllowed, 5u);
         EXPECT_EQ(c.testModeLastAllowedDate, 6u);
         EXPECT_EQ(c.testModeBlocked, 7u);
         EXPECT_EQ(c.testModeLastBlockedDate, 8u);
       }),
       true},
      {0x8d64dcba,
       Fill<cStruct8D64DCBA>([](auto& r) {
         r.m_totalObjectsProcessed = 100, r.m_totalExactDetects = 3, r.m_totalSuspiciousDetects = 2;
         r.m_totalDetectedResults = 5;
       }),
       Check<Statistics::AmsiTaskStatistics>([](const auto& c) {
         EXPECT_EQ(c.totalObjectsProcessed, 100u);
         EXPECT_EQ(c.totalExactDetectsFound, 3u);
         EXPECT_EQ(c.totalSuspiciousDetectsFound, 2u);
         EXPECT_EQ(c.totalDetectedResultCount, 5u);
       }),
       true},
      {0x6a18b9c0,
       Fill<cStruct6A18B9C0>([](auto& r) {
         r.m_fileCounters = {1, 2, 3, 4, 5};
         r.m_registryCounters = {6, 7, 8, 9, 10};
         // The last device counter needs more than 32 bits, so it would show if any part of the
         // path narrowed it.
         r.m_deviceCounters = {11, 12, 13, 14, 0xffffffffffull};
         r.m_snapshotCreated = 1;
       }),
       Check<Statistics::SimOnDemandStatistics>([](const auto& c) {
         // Every counter of every group, each of its own value, so a swapped one shows.
         const auto counters = [](const auto& group) {
           return std::vector<uint64_t>{group.changedCount, group.createdCount, group.deletedCount,
                                        group.unchangedCount, group.errorCount};
         };
         EXPECT_EQ(counters(c.fileCounters), (std::vector<uint64_t>{1, 2, 3, 4, 5}));
         EXPECT_EQ(counters(c.registryCounters), (std::vector<uint64_t>{6, 7, 8, 9, 10}));
         EXPECT_EQ(counters(c.deviceCounters), (std::vector<uint64_t>{11, 12, 13, 14, 0xffffffffffull}));
         EXPECT_TRUE(c.snapshotCreated);
       }),
       true},
      {0xcf2623a5,
       Fill<cStructCF2623A5>([](auto& r) {
         r.m_words24[0] = 99, r.m_downloadedSizeTotal = 4096, r.m_downloadSpeed = 128;
         r.m_selectedSource = qor::string16_t(u"https://updates.example/"), r.m_fileName = qor::string16_t(u"bases.zip");
       }),
       Check<Statistics::Updater>([](const auto& c) {
         EXPECT_EQ(c.downloadedSizeTotal, 4096u);
         EXPECT_EQ(c.downloadSpeed, 128u);
         EXPECT_EQ(Text(c.selectedSource), u"https://updates.example/");
         EXPECT_EQ(Text(c.fileName), u"bases.zip");
       }),
       true},
  };
  return rows;
}

// Each row creates a record, fills it, converts it forward and checks the result. Rows written
// back apply that result to a second fresh record and convert it forward again.
TEST_F(CounterStatistics, MirroredMembersConvertBothWays) {
  for (const MirroredRow& row : MirroredRows()) {
    SCOPED_TRACE(testing::Message() << std::hex << row.productId);
    cSerObjPtr<> record = Record(row.productId);
    auto& statistics = *static_cast<cTaskStatistics*>(record.get());
    row.fill(statistics);
    const qor::anydescrptr_holder_t converted = Forward(statistics);
    row.check(converted);
    if (!row.writtenBack) continue;
    cSerObjPtr<> written = Record(row.productId);
    Back(converted, *static_cast<cTaskStatistics*>(written.get()));
    // Comparing the two forward results as JSON covers every converted field, including those the
    // row's own check does not name.
    EXPECT_EQ(Json(Forward(*static_cast<const cTaskStatistics*>(written.get()))), Json(converted));
  }
}

// The three scans share one layout under their own structure ids.
template <typename P>
void ExpectProtectionCounters(const std::function<qor::anydescrptr_holder_t(const cTaskStatistics&)>& forward) {
  P scan;
  FillCommon(scan);
  scan.m_numScanned = 1, scan.m_numDetected = 2, scan.m_numDetectedExact = 3, scan.m_numDisinfected = 4;
  scan.m_numDeleted = 5, scan.m_numScanErrors = 6, scan.m_curCancelId = 7, scan.m_words36[0] = 99;
  scan.m_curObject = cStringObj(u"C:\\scan\\me");
  const qor::anydescrptr_holder_t converted = forward(scan);
  // The result is read as Statistics::Protection for each of the three record types.
  const auto& protection = *static_cast<const Statistics::Protection*>(converted.object());
  ExpectCommon(protection);
  EXPECT_EQ(protection.numScaned, 1u);
  EXPECT_EQ(protection.numDetected, 2u);
  EXPECT_EQ(protection.numDetectedExact, 3u);
  EXPECT_EQ(protection.numDisinfected, 4u);
  EXPECT_EQ(protection.numDeleted, 5u);
  EXPECT_EQ(protection.numScanErrors, 6u);
  EXPECT_EQ(protection.curCancelId, 7u);
  EXPECT_EQ(Text(protection.curObject), u"C:\\scan\\me");
}

TEST_F(CounterStatistics, ProtectionCountersOfTheThreeScans) {
  const auto forward = [this](const cTaskStatistics& statistics) { return Forward(statistics); };
  ExpectProtectionCounters<cStructBF7E6000>(forward);
  ExpectProtectionCounters<cStructBF7F6000>(forward);
  ExpectProtectionCounters<cStruct145A59A6>(forward);
  // Either scan's statistics go back into either scan's record; the string is replaced.
  Statistics::OnAccessVirusScan access{};
  access.numDeleted = 12;
  access.curObject = qor::string16_t(u"E:\\new");
  cStructBF7E6000 demand;
  demand.m_curObject = cStringObj(u"old");
  demand.m_words36[1] = 5;
  Back(Hold(access), demand);
  EXPECT_EQ(demand.m_numDeleted, 12u);
  EXPECT_EQ(Text(demand.m_curObject), u"E:\\new");
  EXPECT_EQ(demand.m_words36[1], 5u) << "counters that are not converted stay";
}

// Forward: any nonzero flag byte, 1 or 0x80, reports the last attack, and 0 reports none with the
// date as 0. Back: false leaves both flag and date as they were, whether the flag was 0 or 1. True
// writes the date and sets the flag to 1 only when it was 0, keeping 0x80 as it is.
TEST_F(CounterStatistics, NetworkThreatProtectionReportsTheLastAttackOnlyWhenFlagged) {
  const struct {
    uint8_t flag;
    bool hasLastAttack;
    int64_t lastAttack;
  } forward_rows[] = {{0, false, 0}, {1, true, 0x01d9000000000000}, {0x80, true, 0x01d9000000000000}};
  for (const auto& row : forward_rows) {
    cStructAFAA85A7 record;
    record.m_attacksDetected = 3;
    record.m_lastAttack = 0x01d9000000000000;
    record.m_hasLastAttack = row.flag;
    const qor::anydescrptr_holder_t converted = Forward(record);
    const auto& ids = Held<Statistics::NetworkThreatProtection>(converted);
    EXPECT_EQ(ids.attacksDetected, 3u);
    EXPECT_EQ(ids.hasLastAttack, row.hasLastAttack);
    EXPECT_EQ(ids.lastAttack, row.lastAttack);
  }
  const struct {
    bool hasLastAttack;
    uint8_t flagBefore;
    uint8_t flagAfter;
    uint64_t lastAttackAfter;
  } reverse_rows[] = {{false, 0, 0, 77}, {false, 1, 1, 77}, {true, 0, 1, 5000}, {true, 0x80, 0x80, 5000}};
  for (const auto& row : reverse_rows) {
    Statistics::NetworkThreatProtection ids{};
    ids.attacksDetected = 9;
    ids.hasLastAttack = row.hasLastAttack;
    ids.lastAttack = 5000;
    cStructAFAA85A7 record;
    record.m_lastAttack = 77;
    record.m_hasLastAttack = row.flagBefore;
    Back(Hold(ids), record);
    EXPECT_EQ(record.m_attacksDetected, 9u);
    EXPECT_EQ(record.m_hasLastAttack, row.flagAfter);
    EXPECT_EQ(record.m_lastAttack, row.lastAttackAfter);
  }
}

// FillCommon sets the common part of each record, yet the Sigma and installation change results
// carry it as zeros. The log inspector record, filled the same way, keeps it, so the zeros are not
// caused by the fixture.
TEST_F(CounterStatistics, SigmaAndInstallationChangeLeaveTheCommonPartZero) {
  cStructE9D2F812 sigma;
  FillCommon(sigma);
  sigma.m_rulesDetected = 2;
  sigma.m_lastRuleDetected = 123;
  const qor::anydescrptr_holder_t sigma_converted = Forward(sigma);
  const auto& events = Held<Statistics::SigmaEventsMonitoring>(sigma_converted);
  EXPECT_EQ(events.rulesDetected, 2u);
  EXPECT_EQ(events.lastRuleDetectedDateTime, 123);
  EXPECT_EQ(events.lastResult, 0u);
  EXPECT_EQ(events.percentCompleted, 0u);
  EXPECT_EQ(events.timeStart, 0);
  EXPECT_EQ(events.timeFinish, 0);

  cStructC7752E57 modify;
  FillCommon(modify);
  const qor::anydescrptr_holder_t modify_converted = Forward(modify);
  const auto& installation = Held<Statistics::ModifyInstallation>(modify_converted);
  EXPECT_EQ(installation.timeStart, 0);
  EXPECT_EQ(installation.timeFinish, 0);
  EXPECT_EQ(installation.lastResult, 0u);

  cStructDD9E9776 inspector;
  FillCommon(inspector);
  ExpectCommon(Held<Statistics::LogInspector>(Forward(inspector)));
}

// Rows give output bytes and their expected base64 text. Zero bytes give an empty text. One, two
// and three bytes give four characters with two, one and no '=' of padding. Four bytes give eight
// characters, the last row reaching the '+' and '/' of the standard alphabet.
TEST_F(CounterStatistics, RunProgramOutputBlobsAsBase64) {
  const struct {
    std::vector<uint8_t> bytes;
    std::string text;
  } rows[] = {{{}, ""},
              {{'M'}, "TQ=="},
              {{'M', 'a'}, "TWE="},
              {{'M', 'a', 'n'}, "TWFu"},
              {{0xfb, 0xff, 0x00, 0x3e}, "+/8APg=="}};
  for (const auto& row : rows) {
    cStruct321922B3 record;
    FillCommon(record);
    record.m_exitCode = 0xC0000005;
    record.m_standardOut = qor::string8_t("out");
    record.m_standardError = qor::string8_t("err");
    record.m_stdoutTruncated = 1;
    record.m_standardOutBin.append(row.bytes.begin(), row.bytes.end());
    // The error blob holds the same bytes reversed, so only its length is compared, which in
    // base64 depends on the byte count alone.
    record.m_standardErrorBin.append(row.bytes.rbegin(), row.bytes.rend());
    const qor::anydescrptr_holder_t converted = Forward(record);
    const auto& program = Held<Statistics::RunProgram>(converted);
    ExpectCommon(program);
    EXPECT_EQ(program.exitCode, 0xC0000005u);
    EXPECT_EQ(program.standardOut, qor::string8_t("out"));
    EXPECT_EQ(program.standardError, qor::string8_t("err"));
    EXPECT_TRUE(program.stdoutTruncated);
    // stderrTruncated is never set on the record, so it reads as false.
    EXPECT_FALSE(program.stderrTruncated);
    EXPECT_EQ(std::string(program.standardOutBin.data(), program.standardOutBin.size()), row.text);
    EXPECT_EQ(program.standardErrorBin.size(), row.text.size());
  }
}

// Four results cover each combination of the two presence flags. A hash is copied only when its
// flag is set; otherwise it arrives empty, whatever its bytes hold.
TEST_F(CounterStatistics, QuarantineResultsCarryOnlyThePresentHashes) {
  cStruct71F51969 record;
  FillCommon(record);
  const struct {
    bool md5;
    bool sha256;
  } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& row : rows) {
    cQuarantineResultRecord& result = record.m_results.emplace_back();
    // The path holds non-ASCII bytes and must arrive byte for byte.
    result.m_path = qor::string8_t("C:\\\xc3\xa9t\xc3\xa9.exe");
    for (uint8_t i = 0; i < 16; ++i) result.m_md5[i] = i;
    for (uint8_t i = 0; i < 32; ++i) result.m_sha256[i] = static_cast<uint8_t>(0xA0 + i);
    result.m_md5Present = row.md5;
    result.m_sha256Present = row.sha256;
    result.m_hashFlags = 3;
    result.m_objectId = 0x100000001ull;
    result.m_operationResult = -2;
  }
  const qor::anydescrptr_holder_t converted = Forward(record);
  const auto& quarantine = Held<Statistics::QuarantineFile>(converted);
  ExpectCommon(quarantine);
  ASSERT_EQ(quarantine.quarantineResults.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    const Statistics::QuarantineFileResult& result = quarantine.quarantineResults[i];
    EXPECT_EQ(result.filePath, qor::string8_t("C:\\\xc3\xa9t\xc3\xa9.exe"));
    // A present hash keeps its full size, 16 bytes for MD5 and 32 for SHA-256.
    EXPECT_EQ(result.md5FileHash.size(), rows[i].md5 ? 16u : 0u);
    EXPECT_EQ(result.sha256FileHash.size(), rows[i].sha256 ? 32u : 0u);
    if (rows[i].md5) {
      // Checks the last MD5 byte and the first SHA-256 byte against the fill loops.
      EXPECT_EQ(result.md5FileHash[15], 15);
    }
    if (rows[i].sha256) {
      EXPECT_EQ(result.sha256FileHash[0], 0xA0);
    }
    EXPECT_EQ(result.objectId, 0x100000001ull);
    EXPECT_EQ(result.operationResult, -2);
  }
}

// The standard output is longer than the inline buffer and the blob holds 20 bytes, so converting
// them needs heap allocations, each of which the helper refuses in turn.
TEST_F(CounterStatistics, EachFailedAllocationWhileReadingGivesBadAlloc) {
  cStruct321922B3 program;
  program.m_standardOut = qor::string8_t("standard output longer than the inline buffer");
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  program.m_standardOutBin.append(std::begin(bytes), std::end(bytes));
  ExpectReadFailures(FailEachAllocationOfARead(*host_.allocator, [&] { Forward(program); }));

  cStruct71F51969 quarantine;
  // Three results, each with a long path and both hashes present, so the quarantine read allocates
  // for the list and again inside each result.
  for (int i = 0; i < 3; ++i) {
    cQuarantineResultRecord& result = quarantine.m_results.emplace_back();
    result.m_path = qor::string8_t("C:\\quarantined\\file with a long name.exe");
    result.m_md5Present = 1;
    result.m_sha256Present = 1;
  }
  ExpectReadFailures(FailEachAllocationOfARead(*host_.allocator, [&] { Forward(quarantine); }));
}

}  // namespace
