/*
 * Checks the two registries that route task statistics between product records and compatibility
 * structures. The forward registry maps a product structure id to a converter, and the reverse one
 * maps a compatibility structure id to a routine that writes the record back. Tests build records
 * by id, pass them through the fixture's Forward and Back, and inspect the held structure, the
 * trace texts and the exceptions thrown. An id missing on either side falls back to the common
 * part. Times travel as ticks since 1601 one way and as unsigned seconds since 1970 the other.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor/exception/exception.h"
#include "statistics_fixture.h"

namespace {

namespace statistics = dremo_settings_compatibility::orvo::statistics;

// Every trace text the conversion emits begins with this, and the expected texts below are built
// from it.
const std::string convert = "dremo_settings_compatibility::orvo::statistics::Convert";

// Pairs a product structure id with the compatibility structure id that the forward conversion
// must hold for it. The ids are only compared, as given.
struct ForwardRow {
  uint32_t productId;
  uint32_t serId;
};
// Every product structure of the forward registry with the compatibility structure it yields.
constexpr ForwardRow forward_rows[] = {
    {0xbf7e6000, 0x5001116e}, {0xbf7f6000, 0xc2b4c0c1}, {0x145a59a6, 0x69b671e1}, {0xcf2623a5, 0xc2503766},
    {0xb8541968, 0x1ccb05b2}, {0x9fff6000, 0x2a6b92d4}, {0xa1bd6000, 0xe7ff0ff2}, {0x321922b3, 0x9c56d4b6},
    {0x71f51969, 0xd64095c5}, {0xac587bca, 0x9fd1bc0a}, {0xc7752e57, 0x2afe6e7c}, {0xe9d2f812, 0x9f3b0be1},
    {0x7cbf4770, 0x5dfd9530}, {0xdd9e9776, 0x85177074}, {0xafaa85a7, 0x5ecf1380}, {0x0bb46000, 0x317398a0},
    {0xb47900ff, 0xec050e84}, {0xa52837bc, 0x67cbcf5b}, {0xb4deb355, 0xc8ff9d26}, {0xc3b5077f, 0x7d3ecad0},
    {0xbf8d1600, 0xd395c6da}, {0x6a18b9c0, 0xaa1e97fd}, {0x8d64dcba, 0x4c22612e}, {0xec68653b, 0xde75c393},
};

// Each row here reverses one of the forward rows, giving the product record that the routine for
// that structure id writes.
struct ReverseRow {
  uint32_t serId;
  uint32_t productId;
};
// Every compatibility structure of the reverse registry with the product record it writes.
constexpr ReverseRow reverse_rows[] = {
    {0xc2b4c0c1, 0xbf7f6000}, {0x5001116e, 0xbf7e6000}, {0x85177074, 0xdd9e9776}, {0x5ecf1380, 0xafaa85a7},
    {0x317398a0, 0x0bb46000}, {0xec050e84, 0xb47900ff}, {0x67cbcf5b, 0xa52837bc}, {0xc8ff9d26, 0xb4deb355},
    {0x1ccb05b2, 0xb8541968}, {0x7d3ecad0, 0xc3b5077f}, {0xd395c6da, 0xbf8d1600}, {0xc2503766, 0xcf2623a5},
    {0xaa1e97fd, 0x6a18b9c0}, {0x4c22612e, 0x8d64dcba}, {0xde75c393, 0xec68653b}, {0x2a6b92d4, 0x9fff6000},
};

// Adds nothing to the fixture and only names the suite.
class Registries : public StatisticsTest {};

// The contained-type mismatch of the common part or of the routine's own structure.
void ExpectMismatch(const qor::exception& e) {
  // The message is matched as a substring, and the throw site is pinned by file and line, so a
  // mismatch raised anywhere else fails the check.
  EXPECT_NE(std::string(e.what()).find("Containted serializable doesn`t match the requested one"), std::string::npos);
  EXPECT_STREQ(e.file(), "anyptr_helpers");
  EXPECT_EQ(e.line(), 102);
}

// A count of 1 for every row shows that no key is missing or doubled in either map.
TEST_F(Registries, HoldOneEntryPerKeyInKeyOrder) {
  const statistics::TollenToLayerRegistry& forward = statistics::TollenToLayer();
  // The expected size equals the number of forward_rows, which lists each key once.
  ASSERT_EQ(forward.size(), 24u) << "26 rows, two repeated installation-change keys skipped";
  // For the repeated installation-change key, the entry kept carries the task type of the first
  // row.
  EXPECT_EQ(forward.at(0xc7752e57).taskType, std::string_view("modifyinst")) << "the first of the three rows is kept";
  EXPECT_EQ(forward.at(0xbf8d1600).taskType, std::string_view("Firewall"));
  EXPECT_EQ(statistics::LayerToTollen().size(), 16u);
  for (const ForwardRow& row : forward_rows) EXPECT_EQ(forward.count(row.productId), 1u) << std::hex << row.productId;
  for (const ReverseRow& row : reverse_rows) EXPECT_EQ(statistics::LayerToTollen().count(row.serId), 1u);
}

TEST_F(Registries, EveryForwardRowYieldsItsCompatibilityStructure) {
  for (const ForwardRow& row : forward_rows) {
    cSerObjPtr<> record = Record(row.productId);
    // Record creates the product record by id, and its cTaskStatistics base is what Forward reads.
    const qor::anydescrptr_holder_t converted = Forward(*static_cast<const cTaskStatistics*>(record.get()));
    EXPECT_EQ(converted.get_anyptr().serId, row.serId) << std::hex << row.productId;
    EXPECT_EQ(converted.allocator(), host_.allocator.get()) << "the result lives in the host's memory";
  }
  // No level-500 text appears, because every row finds its converter; the unknown record below
  // shows what a miss traces.
  EXPECT_EQ(host_.tracer->texts(500), std::vector<std::string>{});
}

// A plain cTaskStatistics has no forward row, so the lookup misses and the result is the common
// part alone.
TEST_F(Registries, AnUnknownProductStructureYieldsItsCommonPart) {
  cTaskStatistics record;
  record.m_lastResult = 0x80000046;
  record.m_percentCompleted = 75;
  record.m_timeStart = 0;
  record.m_timeFinish = 0xFFFFFFFF;
  const qor::anydescrptr_holder_t converted = Forward(record);
  const Statistics::Common& common = Held<Statistics::Common>(converted);
  EXPECT_EQ(common.lastResult, 0x80000046u);
  EXPECT_EQ(common.percentCompleted, 75u);
  // Seconds since 1970 become epoch ticks plus seconds times 10,000,000. So 0 gives
  // unix_epoch_ticks, and 0xFFFFFFFF adds 4294967295 seconds rather than being taken as -1.
  EXPECT_EQ(common.timeStart, unix_epoch_ticks);
  EXPECT_EQ(common.timeFinish, unix_epoch_ticks + int64_t{0xFFFFFFFF} * second) << "seconds read unsigned";
  // The direction trace at 700 and the miss at 500 both name the record's own id.
  EXPECT_EQ(host_.tracer->texts(700), std::vector<std::string>{convert + " tollen -> layer: 0x7a5c0000"});
  EXPECT_EQ(host_.tracer->texts(500),
            std::vector<std::string>{convert + "Cannot find statistics compatibility converter for tollen struct: 0x7a5c0000"});
}

TEST_F(Registries, AnInstallationChangeRecordYieldsItsStatisticsWithoutTimes) {
  cStructC7752E57 record;
  record.m_lastResult = 5;
  record.m_timeStart = 1000;
  record.m_errorDescription = cStringObj(u"rollback failed");
  const qor::anydescrptr_holder_t converted = Forward(record);
  const Statistics::ModifyInstallation& modify = Held<Statistics::ModifyInstallation>(converted);
  // The installation-change statistics carry the error description but not the result or the
  // times. A lastResult of 5 reads as 0, and a timeStart of 1000 reads as 0.
  EXPECT_EQ(modify.lastResult, 0u);
  EXPECT_EQ(modify.timeStart, 0);
  EXPECT_EQ(Text(modify.errorDescription), u"rollback failed");
}

// A record of a kind the routine does not write fails its kind check: proof that the row led
// to the routine and not to the common fallback, which writes any record.
TEST_F(Registries, EveryReverseRowReachesItsRoutine) {
  // Each default structure goes back into a record of its own product id without throwing. The
  // same holder written into a plain cTaskStatistics must hit the routine's kind check, whose site
  // is pinned below.
  for (const ReverseRow& row : reverse_rows) {
    const qor::anydescrptr_holder_t held = HoldDefault(row.serId);
    cSerObjPtr<> record = Record(row.productId);
    EXPECT_NO_THROW(Back(held, *static_cast<cTaskStatistics*>(record.get()))) << std::hex << row.serId;
    cTaskStatistics other;
    try {
      Back(held, other);
      ADD_FAILURE() << "no kind check for " << std::hex << row.serId;
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.line(), 41);
      EXPECT_STREQ(e.file(), "components/compatibility_layer/orvo_selv/lib/converters/statistics/statistics_frame");
    }
  }
  // None of the rows reaches the fallback, so no lookup-miss text is traced.
  EXPECT_EQ(host_.tracer->texts(500), std::vector<std::string>{});
}

// 0x69b671e1 has a forward row but no reverse row, so the write falls back to the common part. The
// four common fields change, while the inventory fields keep the record's own values.
TEST_F(Registries, AStructureWithoutReverseRowWritesOnlyTheCommonPart) {
  cStruct145A59A6 record;
  record.m_numScanned = 9;
  record.m_curObject = cStringObj(u"C:\\kept");
  Statistics::InventoryScan inventory{};
  inventory.lastResult = 1;
  inventory.percentCompleted = 100;
  inventory.timeStart = unix_epoch_ticks + 60 * second;
  // Ticks go back as whole seconds since 1970, so unix_epoch_ticks plus 120.5 seconds stores 120.
  inventory.timeFinish = unix_epoch_ticks + 120 * second + second / 2;
  inventory.numScaned = 500;
  inventory.curObject = qor::string16_t(u"D:\\new");
  Back(Hold(inventory), record);
  EXPECT_EQ(record.m_lastResult, 1u);
  EXPECT_EQ(record.m_percentCompleted, 100u);
  EXPECT_EQ(record.m_timeStart, 60u);
  EXPECT_EQ(record.m_timeFinish, 120u) << "truncated to whole seconds";
  EXPECT_EQ(record.m_numScanned, 9u);
  EXPECT_EQ(Text(record.m_curObject), u"C:\\kept");
  EXPECT_EQ(host_.tracer->texts(700), std::vector<std::string>{convert + " layer -> tollen: 0x69b671e1"});
  EXPECT_EQ(host_.tracer->texts(500),
            std::vector<std::string>{convert + "Cannot find statistics compatibility converter for layer struct: 0x69b671e1"});
}

// A zero start time reads as the epoch, and the epoch goes back as 0, overwriting 77.
TEST_F(Registries, StartTimeZeroReadsAsNineteenSeventyAndGoesBackAsZero) {
  cStructB8541968 record;
  const qor::anydescrptr_holder_t converted = Forward(record);
  EXPECT_EQ(Held<Statistics::IntegrityCheck>(converted).timeStart, unix_epoch_ticks);
  cStructB8541968 written;
  written.m_timeStart = 77;
  Back(converted, written);
  EXPECT_EQ(written.m_timeStart, 0u);
}

// An empty time goes back as 0; any other time the product's 32 unsigned seconds since 1970
// cannot hold is refused, and nothing is written.
TEST_F(Registries, TimesOutsideTheProductsRangeAreRefused) {
  // Each row gives a finish time in ticks, whether that time is refused, and the seconds stored
  // when it is not. Both 0 and the epoch store 0, and the top tick count stores 0xFFFFFFFF. One
  // tick before the epoch, or one second past the top, is refused.
  const struct {
    int64_t time;
    bool refused;
    uint32_t stored;
  } rows[] = {
      {0, false, 0},
      {unix_epoch_ticks, false, 0},
      {unix_epoch_ticks + int64_t{0xFFFFFFFF} * second, false, 0xFFFFFFFF},
      {unix_epoch_ticks - 1, true, 0},
      {1, true, 0},
      {unix_epoch_ticks + (int64_t{0xFFFFFFFF} + 1) * second, true, 0},
      {-unix_epoch_ticks, true, 0},
  };
  for (const auto& row : rows) {
    Statistics::Common common{};
    common.lastResult = 3;
    common.timeFinish = row.time;
    cTaskStatistics record;
    record.m_timeFinish = 42;
    try {
      Back(Hold(common), record);
      EXPECT_FALSE(row.refused) << row.time;
      EXPECT_EQ(record.m_timeFinish, row.stored) << row.time;
      EXPECT_EQ(record.m_lastResult, 3u);
    } catch (const qor::ResultCodeException& e) {
      EXPECT_TRUE(row.refused) << row.time;
      EXPECT_EQ(e.result(), qor::results::invalid_argument);
      EXPECT_EQ(record.m_timeFinish, 42u);
      EXPECT_EQ(record.m_lastResult, 0u) << "nothing written";
    }
  }
}

// The fallback reads the leading common part only of a structure that has one; the file
// encryption and OVAL statistics begin with something else and an empty holder has nothing.
TEST_F(Registries, TheFallbackRefusesStructuresWithoutACommonPart) {
  const qor::anydescrptr_holder_t candidates[] = {HoldDefault(0xe7ff0ff2), HoldDefault(0x5dfd9530), qor::anydescrptr_holder_t()};
  for (const qor::anydescrptr_holder_t& held : candidates) {
    cTaskStatistics record;
    record.m_lastResult = 7;
    try {
      // Each candidate must throw the holder's type mismatch, and the record keeps its 7.
      Back(held, record);
      ADD_FAILURE() << "written from " << std::hex << held.get_anyptr().serId;
    } catch (const qor::exception& e) {
      ExpectMismatch(e);
    }
    EXPECT_EQ(record.m_lastResult, 7u);
  }
  // A structure that begins with the common part through its bases is written.
  cTaskStatistics record;
  Statistics::RunProgram program{};
  program.lastResult = 9;
  Back(Hold(program), record);
  EXPECT_EQ(record.m_lastResult, 9u);
}

// Each reverse routine, called directly with a holder of another structure, must throw the
// holder's type mismatch. The record has one kind for every row, so the holder is checked before
// the record's kind.
TEST_F(Registries, ARoutineRefusesAHolderOfAnotherStructure) {
  const qor::anydescrptr_holder_t common = HoldDefault(0xf56bf4c1);
  cStructB8541968 record;
  for (const ReverseRow& row : reverse_rows) {
    const auto routine = statistics::LayerToTollen().at(row.serId);
    try {
      routine(common, record);
      ADD_FAILURE() << std::hex << row.serId;
    } catch (const qor::exception& e) {
      ExpectMismatch(e);
    }
  }
}

}  // namespace
