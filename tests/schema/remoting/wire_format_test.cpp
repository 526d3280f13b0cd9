// Handles, method words, trailer words and the caller's priorities.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostenv/win32_ntdll_controls.h"
#include "qor/system/thread_priority.h"
#include "rope.h"
#include "stream_reader.h"
#include "wire_format.h"

namespace {

using namespace qor::remoting;

// Bit 63 picks Lc or Cr, bit 62 picks If or Wh, and the number is the low 60 bits. So all ones
// prints Cr-Wh with 2^60 - 1 = 1152921504606846975.
TEST(RemoteHandle, TextNamesBothTopBitsAndTheNumber) {
  struct Case {
    RemoteHandle handle;
    const char* text;
  };
  for (const Case c : {Case{0, "Lc-If-0"}, Case{42, "Lc-If-42"}, Case{RemoteHandle{1} << 63 | 7, "Cr-If-7"},
                       Case{RemoteHandle{1} << 62 | 7, "Lc-Wh-7"}, Case{RemoteHandle{3} << 62 | 123456789, "Cr-Wh-123456789"},
                       // Bits 60 and 61 are no part of the number.
                       Case{RemoteHandle{3} << 60 | 5, "Lc-If-5"},
                       Case{~RemoteHandle{0}, "Cr-Wh-1152921504606846975"}})
    EXPECT_STREQ(FormatHandle(c.handle).text, c.text);
  // A handle splits into 32-bit halves, and MakeHandle takes the low half first to join them
  // again.
  EXPECT_EQ(HandleLow(0x1122334455667788), 0x55667788u);
  EXPECT_EQ(HandleHigh(0x1122334455667788), 0x11223344u);
  EXPECT_EQ(MakeHandle(0x55667788, 0x11223344), 0x1122334455667788u);
}

// The priority flag is 0x8000 on top of the id: 5 becomes 0x8005, and MethodIdOf strips the flag
// again. special_method carries id 1000 and no flag.
TEST(MethodWord, HoldsTheIdInTwelveBitsAndThePriorityFlag) {
  EXPECT_EQ(MethodWord(5, false), 5);
  EXPECT_EQ(MethodWord(5, true), 0x8005);
  EXPECT_EQ(MethodIdOf(0x8005), 5);
  EXPECT_EQ(MethodIdOf(method_words::special_method), 1000);
  EXPECT_TRUE(HasPriority(0x8005));
  EXPECT_FALSE(HasPriority(method_words::special_method));
}

// Consume returns the index of the bit it used and sets that bit only for true, so bits ends as 2.
// Thirty arguments fit, and the thirty-first makes Overflowed true.
TEST(NullFlags, EachArgumentConsumesTheNextBit) {
  NullFlags flags;
  EXPECT_EQ(flags.Consume(false), 0u);
  EXPECT_EQ(flags.Consume(true), 1u);
  EXPECT_EQ(flags.Consume(false), 2u);
  EXPECT_EQ(flags.bits, 2u);
  EXPECT_TRUE(flags.IsSet(1));
  EXPECT_FALSE(flags.IsSet(2));
  while (flags.count < 30) flags.Consume(false);
  EXPECT_FALSE(flags.Overflowed());
  flags.Consume(false);
  EXPECT_TRUE(flags.Overflowed());
}

// A rope of one stream-1 node holding the bytes.
struct RequestData {
  // Copies the bytes into a single request-stream node and assigns the reader to it at position 0.
  explicit RequestData(std::vector<uint8_t> bytes) {
    qor::blob_t data;
    data.append(bytes.begin(), bytes.end());
    EXPECT_EQ(rope.AddNodeWithData(std::move(data), stream_ids::RequestData), 0);
    EXPECT_EQ(reader.Assign(rope.view(), stream_ids::RequestData), 0);
  }
  Rope rope;
  StreamReader reader;
};

// The word is the last four bytes, low byte first, so 78 56 34 12 reads as 0x12345678. The data
// shrinks from 9 to 5 bytes while the position stays at 1. The second word takes bytes 1..4, which
// leaves nothing after the position.
TEST(TrailerWord, IsTakenOffTheEndAndTheReaderKeepsItsPlace) {
  RequestData request({1, 2, 3, 4, 5, 0x78, 0x56, 0x34, 0x12});
  ASSERT_EQ(request.reader.Seek(qor::IIO::seek_begin, 1, nullptr), 0);
  uint32_t word = 0;
  ASSERT_EQ(ReadTrailerWord(request.reader, TrailerWord::priority, &word), 0);
  EXPECT_EQ(word, 0x12345678u);
  EXPECT_EQ(request.reader.position(), 1u);
  EXPECT_EQ(request.reader.total(), 5u);
  ASSERT_EQ(ReadTrailerWord(request.reader, TrailerWord::null_flags, &word), 0);
  EXPECT_EQ(word, 0x05040302u);
  EXPECT_EQ(request.reader.remaining(), 0u);
}

TEST(TrailerWord, FailuresTable) {
  struct Case {
    std::vector<uint8_t> bytes;
    TrailerWord which;
    qor::result_t expected;
  };
  // Fewer than four bytes fail for either word. A word with the top bit set is refused as null
  // flags but accepted as a priority, and 0x7FFFFFFF passes as null flags.
  const Case cases[] = {
      {{1, 2, 3}, TrailerWord::null_flags, qor::make_result(0x8000005C)},
      {{}, TrailerWord::priority, qor::make_result(0x8000005C)},
      {{0, 0, 0, 0x80}, TrailerWord::null_flags, qor::make_result(0x8000005B)},
      {{0, 0, 0, 0x80}, TrailerWord::priority, 0},
      {{0xFF, 0xFF, 0xFF, 0x7F}, TrailerWord::null_flags, 0},
  };
  for (const Case& c : cases) {
    RequestData request(c.bytes);
    uint32_t word = 0;
    EXPECT_EQ(ReadTrailerWord(request.reader, c.which, &word), c.expected) << c.bytes.size();
  }
}

// A stream whose reads come back short although it claims the bytes.
struct ShortReadingStream {
  qor::result_t GetPosition(uint64_t* position) {
    *position = 0;
    return 0;
  }
  qor::result_t GetSize(uint64_t* size) {
    *size = 8;
    return 0;
  }
  qor::result_t Seek(uint32_t, int64_t, uint64_t*) { return 0; }
  qor::result_t Read(void*, uint32_t length, uint32_t* read) {
    *read = length - 1;
    return 0;
  }
  qor::result_t ShortenEnd(uint32_t) {
    ADD_FAILURE() << "a short read must not shorten the data";
    return 0;
  }
};

// The short read must fail before anything is cut off the end, which the ShortenEnd check
// enforces.
TEST(TrailerWord, ShortReadIsNotFound) {
  ShortReadingStream stream;
  uint32_t word = 0;
  EXPECT_EQ(ReadTrailerWord(stream, TrailerWord::null_flags, &word), qor::make_result(0x8000004C));
}

class CallerPriority : public ::testing::Test {
 protected:
  // Puts the thread back at normal, I/O 2 and page 5, the values the table treats as not lowered,
  // so later tests start from them.
  void TearDown() override {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    qor::system::SetThreadInformation(2, GetCurrentThread(), qor::system::thread_io_priority);
    qor::system::SetThreadInformation(5, GetCurrentThread(), qor::system::thread_page_priority);
  }

  // A failed ASSERT here returns only from Set, not from the calling test.
  static void Set(int thread, int32_t io, int32_t page) {
    ASSERT_TRUE(SetThreadPriority(GetCurrentThread(), thread));
    ASSERT_EQ(qor::system::SetThreadInformation(io, GetCurrentThread(), qor::system::thread_io_priority), 0);
    ASSERT_EQ(qor::system::SetThreadInformation(page, GetCurrentThread(), qor::system::thread_page_priority), 0);
  }
};

TEST_F(CallerPriority, WordTableOverThePrioritiesOfTheCallingThread) {
  struct Case {
    int thread;
    int32_t io;
    int32_t page;
    uint16_t staticAttr;
    uint32_t word;
    uint16_t lowered;
  };
  // The low byte follows the thread priority, the next byte I/O and the third page. Each one drops
  // from 0x40 when that field is low and its attribute bit (1, 2 or 4) is set, and lowered reports
  // those bits. For example, BELOW_NORMAL with attribute 1 gives 0x0040403F and lowered 1.
  const Case cases[] = {
      {THREAD_PRIORITY_BELOW_NORMAL, 0, 2, 7, 0x003F3E3F, 7},
      {THREAD_PRIORITY_NORMAL, 2, 5, 7, 0x00404040, 0},
      {THREAD_PRIORITY_BELOW_NORMAL, 2, 5, 1, 0x0040403F, 1},
      {THREAD_PRIORITY_LOWEST, 1, 4, 7, 0x003F4040, 4},  // only a page priority below 5 counts as low
      {THREAD_PRIORITY_NORMAL, 0, 5, 2, 0x00403E40, 2},
      {THREAD_PRIORITY_NORMAL, 0, 1, 4, 0x003F4040, 4},
      {THREAD_PRIORITY_BELOW_NORMAL, 0, 2, 0, 0x00404040, 0},  // never without an attribute
      {THREAD_PRIORITY_BELOW_NORMAL, 0, 2, 6, 0x003F3E40, 6},
  };
  for (const Case& c : cases) {
    Set(c.thread, c.io, c.page);
    uint16_t lowered = 0xFF;
    const CallPriority priority = CallPriority::Compute(c.staticAttr, &lowered);
    EXPECT_EQ(priority.ToWord(), c.word) << c.thread << " " << c.io << " " << c.page << " " << c.staticAttr;
    EXPECT_EQ(lowered, c.lowered);
    // FromWord and ToWord round-trip every word in the table.
    EXPECT_EQ(CallPriority::FromWord(c.word).ToWord(), c.word);
  }
}

// With every attribute bit set, the scope applies all three lowered fields and restores the
// thread's earlier HIGHEST, 2 and 5 when it ends.
TEST_F(CallerPriority, ScopeAppliesLoweredFieldsTheMethodAsksForAndRestoresThem) {
  Set(THREAD_PRIORITY_HIGHEST, 2, 5);
  const CallPriority lowered = CallPriority::FromWord(0x003F3E3F);
  {
    PriorityScope scope(CallPriority::all_bits, &lowered);
    EXPECT_EQ(scope.applied(), CallPriority::all_bits);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(qor::system::GetThreadIoPriority(), 0u);
    EXPECT_EQ(qor::system::GetThreadPagePriority(), 2u);
  }
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  EXPECT_EQ(qor::system::GetThreadIoPriority(), 2u);
  EXPECT_EQ(qor::system::GetThreadPagePriority(), 5u);
}

// Without attributes nothing is applied, and with only io_bit the thread priority is left alone. A
// default CallPriority has no lowered field, so even all_bits applies nothing.
TEST_F(CallerPriority, ScopeWithoutAttributesChangesNothing) {
  Set(THREAD_PRIORITY_NORMAL, 2, 5);
  const CallPriority lowered = CallPriority::FromWord(0x003F3E3F);
  {
    PriorityScope scope(0, &lowered);
    EXPECT_EQ(scope.applied(), 0);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(qor::system::GetThreadIoPriority(), 2u);
  }
  {
    PriorityScope scope(CallPriority::io_bit, &lowered);
    EXPECT_EQ(scope.applied(), CallPriority::io_bit);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  }
  const CallPriority normal;
  PriorityScope scope(CallPriority::all_bits, &normal);
  EXPECT_EQ(scope.applied(), 0);
}

// While thread information calls fail, the I/O and page fields cannot be set, so applied() holds
// only thread_bit and the scope restores only the thread priority.
TEST_F(CallerPriority, FieldThatCannotBeChangedIsNotRestored) {
  Set(THREAD_PRIORITY_NORMAL, 2, 5);
  hostenv::win32::fail_thread_information(STATUS_ACCESS_DENIED);
  const CallPriority lowered = CallPriority::FromWord(0x003F3E3F);
  {
    PriorityScope scope(CallPriority::all_bits, &lowered);
    EXPECT_EQ(scope.applied(), CallPriority::thread_bit);
  }
  // Lets thread information calls succeed again, so later tests and TearDown can set these fields.
  hostenv::win32::fail_thread_information(STATUS_SUCCESS);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace
