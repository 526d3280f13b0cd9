/*
 * Tests string_io_t, an IIO stream that writes into a caller's 8-bit string, which each test
 * inspects after driving the stream. The fixture creates one stream over an empty string, and the
 * tests use Write, Read, Seek, SetSize and QueryInterface on it. Writes grow the string and
 * zero-fill any gap, and reads stop at the end. A seek whose target falls outside the 64-bit range
 * fails without moving, and sizes stay below 2^32. Running out of memory leaves the string, the
 * position and the module object count unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/string_io.h"
#include "hostenv/win32_controls.h"
#include "qor/module_objects.h"
#include "qor/objptr.h"
#include "test_host.h"

namespace {

using qor::IIO;
using qor::detail::string_io_t;

// The codes the stream returns for a rejected seek and for growth it cannot get.
constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

class StringIo : public testing::Test {
 protected:
  // Creation binds io to text, and 0 means success.
  void SetUp() override { ASSERT_EQ(string_io_t::Create(text, io.put()), 0); }

  std::string Text() const { return std::string(text.data(), text.size()); }
  // Reads the current position and fails the test if GetPosition does not succeed.
  uint64_t Position() {
    uint64_t position = 0;
    EXPECT_EQ(io->GetPosition(&position), 0);
    return position;
  }

  qor::string8_t text;
  qor::objptr_t<IIO> io;
};

TEST_F(StringIo, CountsItselfAmongTheModuleObjectsWhileReferenced) {
  const int32_t before = qor::module_object_count();
  qor::objptr_t<IIO> other;
  ASSERT_EQ(string_io_t::Create(text, other.put()), 0);
  // Each live stream adds one to the module object count, and dropping its last reference removes
  // it.
  EXPECT_EQ(qor::module_object_count(), before + 1);
  other.reset();
  EXPECT_EQ(qor::module_object_count(), before);
}

TEST_F(StringIo, AnswersIdsZeroAndTenAndWritesNullForOthers) {
  // Ids 0 and 10 hand out the stream itself with a reference added, which is released right after.
  for (const uint32_t iid : {0u, 10u}) {
    void* out = nullptr;
    ASSERT_EQ(io->QueryInterface(iid, &out), 0);
    EXPECT_EQ(out, io.get());
    static_cast<IIO*>(out)->Release();
  }
  // out starts non-null so the test shows that an unknown id clears it.
  void* out = &out;
  EXPECT_EQ(io->QueryInterface(0x2d52630a, &out), qor::make_result(0x80000001));
  EXPECT_EQ(out, nullptr);
}

TEST_F(StringIo, WritesGrowTheStringAndReadsStopAtItsEnd) {
  uint32_t done = 0;
  ASSERT_EQ(io->Write("hello world", 11, &done), 0);
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(Text(), "hello world");
  // Seeking back and writing overwrites in place, so the length stays 11.
  ASSERT_EQ(io->Seek(IIO::seek_begin, 6, nullptr), 0);
  ASSERT_EQ(io->Write("there", 5, &done), 0);
  EXPECT_EQ(Text(), "hello there");

  ASSERT_EQ(io->Seek(IIO::seek_begin, 6, nullptr), 0);
  char buffer[16] = {};
  ASSERT_EQ(io->Read(buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(std::string(buffer, done), "there");
  // The read left the position at the end, so the next read succeeds with 0 bytes.
  EXPECT_EQ(Position(), 11u);
  ASSERT_EQ(io->Read(buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(done, 0u);

  // Seeking 4 past the end of 11 is allowed and gives position 15; reading there returns nothing
  // and does not grow the string.
  ASSERT_EQ(io->Seek(IIO::seek_end, 4, nullptr), 0);
  ASSERT_EQ(io->Read(buffer, sizeof buffer, &done), 0);
  EXPECT_EQ(done, 0u) << "nothing lies past the end";
  EXPECT_EQ(Position(), 15u);
}

TEST_F(StringIo, AWriteBeyondTheEndFillsTheGapWithZeros) {
  ASSERT_EQ(io->Write("ab", 2, nullptr), 0);
  // After "ab" the position is 2; seeking 3 further to 5 and writing "c" fills positions 2 to 4
  // with zeros, for a length of 6.
  ASSERT_EQ(io->Seek(IIO::seek_current, 3, nullptr), 0);
  ASSERT_EQ(io->Write("c", 1, nullptr), 0);
  EXPECT_EQ(Text(), std::string("ab\0\0\0c", 6));
}

// One seek case: the origin and offset to pass, the position to start from, and the expected
// result and position afterwards.
struct SeekCase {
  uint32_t origin;
  int64_t offset;
  uint64_t start;
  qor::result_t result;
  uint64_t position;
};

TEST_F(StringIo, SeekKeepsThePositionForSumsOutsideTheRange) {
  ASSERT_EQ(io->Write("0123456789", 10, nullptr), 0);
  const uint64_t top = UINT64_MAX;
  // Starting from 7 in a 10-byte string, seek_current -7 lands exactly on 0 and -8 fails. From
  // INT64_MAX + 1, seek_current INT64_MAX reaches UINT64_MAX exactly, and one more start position
  // fails. From UINT64_MAX, seek_current INT64_MIN lands on INT64_MAX.
  const SeekCase cases[] = {
      {IIO::seek_begin, 4, 7, 0, 4},
      {IIO::seek_begin, -1, 7, invalid_argument, 7},
      {IIO::seek_current, 2, 7, 0, 9},
      {IIO::seek_current, -7, 7, 0, 0},
      {IIO::seek_current, -8, 7, invalid_argument, 7},
      {IIO::seek_end, -10, 7, 0, 0},
      {IIO::seek_end, -11, 7, invalid_argument, 7},
      {IIO::seek_end, 5, 7, 0, 15},
      {IIO::seek_current, INT64_MAX, INT64_MAX, 0, top - 1},
      {IIO::seek_current, INT64_MAX, uint64_t{INT64_MAX} + 1, 0, top},
      {IIO::seek_current, INT64_MAX, uint64_t{INT64_MAX} + 2, invalid_argument, uint64_t{INT64_MAX} + 2},
      {IIO::seek_current, INT64_MIN, top, 0, uint64_t{INT64_MAX}},
      {3, 5, 7, 0, 0},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << " offset " << c.offset << " from " << c.start);
    ASSERT_EQ(io->Seek(IIO::seek_begin, 0, nullptr), 0);
    uint64_t start = c.start;
    // The seek offset is signed, so a start above INT64_MAX is reached in INT64_MAX steps;
    // UINT64_MAX takes two such steps and a last step of 1.
    while (start > uint64_t{INT64_MAX}) {
      ASSERT_EQ(io->Seek(IIO::seek_current, INT64_MAX, nullptr), 0);
      start -= uint64_t{INT64_MAX};
    }
    ASSERT_EQ(io->Seek(IIO::seek_current, static_cast<int64_t>(start), nullptr), 0);
    // A sentinel shows that a failed seek leaves the out value untouched.
    uint64_t reported = 12345;
    EXPECT_EQ(io->Seek(c.origin, c.offset, &reported), c.result);
    EXPECT_EQ(Position(), c.position);
    EXPECT_EQ(reported, c.result == 0 ? c.position : 12345u) << "a failed seek reports nothing";
  }
}

TEST_F(StringIo, SetSizeLimitsTheStringTo32BitSizes) {
  ASSERT_EQ(io->Write("abc", 3, nullptr), 0);
  // A size of 2^32 is beyond the 32-bit limit and fails; shrinking and growing within it succeed,
  // and growth fills with zeros.
  EXPECT_EQ(io->SetSize(uint64_t{1} << 32), out_of_memory);
  EXPECT_EQ(io->SetSize(3), 0);
  EXPECT_EQ(io->SetSize(5), 0);
  EXPECT_EQ(Text(), std::string("abc\0\0", 5));
  EXPECT_EQ(io->SetSize(1), 0);
  uint64_t size = 0;
  ASSERT_EQ(io->GetSize(&size), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(Text(), "a");
  EXPECT_EQ(io->Flush(), 0);
}

TEST_F(StringIo, AWriteThatWouldPass32BitsFailsAndChangesNothing) {
  ASSERT_EQ(io->Write("abc", 3, nullptr), 0);
  // From 0xFFFFFFFF, one more byte would end at 2^32, so the write fails and leaves done, the
  // string and the position as they were.
  ASSERT_EQ(io->Seek(IIO::seek_begin, 0xFFFFFFFF, nullptr), 0);
  uint32_t done = 77;
  EXPECT_EQ(io->Write("d", 1, &done), out_of_memory);
  EXPECT_EQ(done, 77u);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Position(), 0xFFFFFFFFu);
}

TEST_F(StringIo, OutOfMemoryFailsTheWriteAndTheCreation) {
  ASSERT_EQ(io->Write("abc", 3, nullptr), 0);
  // The live heap block count must be the same again after the failed creation.
  const int64_t live = hostenv::win32::heap_live_blocks();
  hostenv::win32::heap_fail_nth_allocation(1);
  const std::string long_text(100, 'x');
  // With the next allocation failing, the 100-byte write fails and the earlier contents and
  // position stay.
  EXPECT_EQ(io->Write(long_text.data(), 100, nullptr), out_of_memory);
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Position(), 3u);

  const int32_t objects = qor::module_object_count();
  hostenv::win32::heap_fail_nth_allocation(1);
  qor::objptr_t<IIO> other;
  // A failed creation hands out no object, adds nothing to the module count and leaves no block.
  EXPECT_EQ(string_io_t::Create(text, other.put()), out_of_memory);
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(qor::module_object_count(), objects);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), live);

  // Given a locator, the failure is traced under the construction prefix, which keeps its own
  // blank before the one the mapper writes.
  test_schema::Host host;
  hostenv::win32::heap_fail_nth_allocation(1);
  // The same failure now also gives one level-300 trace record.
  EXPECT_EQ(string_io_t::Create(text, other.put(), host.services()), out_of_memory);
  EXPECT_EQ(host.tracer->texts(300), std::vector<std::string>{"Exception during object construction:  std::bad_alloc"});
}

}  // namespace
