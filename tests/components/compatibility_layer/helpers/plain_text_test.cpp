/*
 * Checks the plain-text helpers. FormatTimeStamp renders a FILETIME as day.month.year and time, or
 * as "Unknown". TextToBlob and BlobToPlainText move text between cStringObj and byte blobs. The
 * fixture registers a RecordingTracer with the locator so a failure can be found by its level and
 * message prefix. Heap controls let a case watch the bytes of freed blocks or make a chosen
 * allocation fail. The wiping helpers must clear the contents but keep the length.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "components/compatibility_layer/plain_text_conversion.h"
#include "components/compatibility_layer/time_stamp_text.h"
#include "product_test_structures.h"
#include "hostenv/win32_controls.h"
#include "qor/datetime.h"
#include "qorhost/tracer.h"
#include "tollenhost/heap_controls.h"

namespace {

using namespace compatibility_layer;

std::string Narrow(const qor::blob_t& b) { return std::string(b.begin(), b.end()); }

// Splits the 64-bit tick count into FILETIME's low and high 32-bit halves.
FILETIME FileTime(uint64_t ticks) {
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

TEST(TimeStampTextTest, WritesDayMonthYearAndTimeOrUnknown) {
  const datetime_t moment = qor::datetime::FromUnixTime(1704096309);  // 2024-01-01 08:05:09 UTC
  EXPECT_EQ(FormatTimeStamp(FileTime(static_cast<uint64_t>(moment.ticks))), qor::string16_t(u"01.01.2024 08:05:09"));
  // All bits set is the unknown sentinel. A low word of all ones with a zero high word is an
  // ordinary moment: 4294967295 ticks of 100 ns is about 429 seconds, hence 00:07:09.
  EXPECT_EQ(FormatTimeStamp({0xFFFFFFFFu, 0xFFFFFFFFu}), qor::string16_t(u"Unknown"));
  EXPECT_EQ(FormatTimeStamp({0xFFFFFFFFu, 0}), qor::string16_t(u"01.01.1601 00:07:09"));
}

class PlainTextTest : public ProductStructuresTest {
 protected:
  PlainTextTest() { locator_->provide(qor::ITracer::iid, tracer_.get()); }

  // True if any level-300 record starts with the prefix; rfind starting at position 0 acts as a
  // prefix test.
  bool Traced(const std::string& prefix) const {
    for (const auto& record : tracer_->records())
      if (record.level == 300 && record.text.rfind(prefix, 0) == 0) return true;
    return false;
  }

  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
};

TEST_F(PlainTextTest, TextAndBlobConvertWithoutLeavingPlainCopies) {
  std::string freed;
  // The bytes of every freed block are collected. If any copy of the secret were released without
  // being wiped, the search at the end would find it.
  tollenhost::WatchFreedBlocks([&](const void* block, uint32_t bytes) {
    freed.append(static_cast<const char*>(block), bytes);
  });
  cStringObj secret("p@ssw0rd-long-enough-to-leave-the-inline-buffer-of-the-export-and-some-more-text-here");
  qor::blob_t bytes;
  ASSERT_EQ(TextToBlob(secret, bytes), 0);
  EXPECT_EQ(Narrow(bytes), "p@ssw0rd-long-enough-to-leave-the-inline-buffer-of-the-export-and-some-more-text-here");
  cStringObj back;
  ASSERT_EQ(BlobToPlainText(bytes, back), 0);
  EXPECT_TRUE(back == "p@ssw0rd-long-enough-to-leave-the-inline-buffer-of-the-export-and-some-more-text-here");
  // The text it replaces may be a secret too.
  ASSERT_EQ(BlobToPlainText(qor::blob_t(), back), 0);
  EXPECT_TRUE(back.empty());
  tollenhost::WatchFreedBlocks(nullptr);
  // Watching is stopped before the search so that no further frees are appended.
  EXPECT_EQ(freed.find("p@ssw0rd"), std::string::npos);
}

// Bytes run up to their first zero, a terminator or padding. Bytes that do not convert are
// refused, traced, and leave the target as it was rather than empty.
TEST_F(PlainTextTest, BytesAreTakenUpToTheirFirstZeroAndWhatDoesNotConvertIsRefused) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    const char* text;
  } rows[] = {{"secret\0"s, "secret"}, {"sec\0ret"s, "sec"}, {"\0\0"s, ""}, {"\xFF"s, nullptr}};
  // A trailing zero, an inner zero or leading zeros cut the text. A lone 0xFF byte does not
  // convert, so the target keeps "kept" and an error result is returned.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    qor::blob_t bytes;
    bytes.append(row.bytes.begin(), row.bytes.end());
    cStringObj text("kept");
    EXPECT_EQ(BlobToPlainText(bytes, text), row.text ? qor::results::ok : qor::results::invalid_argument);
    EXPECT_TRUE(text == (row.text ? row.text : "kept"));
  }
  EXPECT_TRUE(Traced("Conversion from blob_t to plain text cStringObj has been failed "));
}

// A stored text runs up to its first zero unit: one that starts with a zero is the empty text.
// Only a text that does not convert is refused.
TEST_F(PlainTextTest, TextsAreTakenUpToTheirFirstZeroAndWhatDoesNotConvertIsRefused) {
  using namespace std::string_literals;
  // The last row ends with an unpaired high surrogate, which does not convert; every other row
  // succeeds, even the empty ones.
  const struct {
    std::u16string units;
    const char* bytes;
  } rows[] = {{u"secret"s, "secret"}, {u"sec\0ret"s, "sec"}, {u"\0\0"s, ""}, {u"\0abc"s, ""},
              {u""s, ""},             {u"a\xD800"s, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.units));
    // The product's string keeps every unit it is given, zeros included.
    cStringObj text(std::u16string(row.units.size(), u'x').c_str());
    std::copy(row.units.begin(), row.units.end(), text.m_data);
    qor::blob_t bytes;
    // The blob starts with one byte: a successful conversion replaces it, while a refused one
    // leaves it in place.
    bytes.push_back('x');
    EXPECT_EQ(TextToBlob(text, bytes), row.bytes ? qor::results::ok : qor::results::invalid_argument);
    EXPECT_EQ(Narrow(bytes), row.bytes ? row.bytes : "x");
  }
  EXPECT_TRUE(Traced("Conversion from cStringObj to blob_t has been failed "));
}

TEST_F(PlainTextTest, ConversionsThatRunOutOfMemoryAreTracedAndRefused) {
  const cStringObj text("a text long enough that its narrow copy needs a block of the process heap");
  qor::blob_t bytes;
  ASSERT_EQ(TextToBlob(text, bytes), 0);
  ASSERT_FALSE(bytes.empty());
  qor::blob_t failed;
  // Failing the first heap allocation makes TextToBlob return out_of_memory, leave the blob empty
  // and trace the failure.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(TextToBlob(text, failed), qor::results::out_of_memory);
  EXPECT_TRUE(failed.empty());
  EXPECT_TRUE(Traced("Conversion from cStringObj to blob_t has been failed "));

  cStringObj back("kept");
  // The same failure in the other direction leaves the target string's old text untouched.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(BlobToPlainText(bytes, back), qor::results::out_of_memory);
  EXPECT_TRUE(back == "kept");
  EXPECT_TRUE(Traced("Conversion from blob_t to plain text cStringObj has been failed "));
}

TEST_F(PlainTextTest, WipesAndZeroFillsKeepingTheLength) {
  qor::string16_t text(u"secret");
  WipeString16(text);
  EXPECT_EQ(text, qor::string16_t(6, u'\0'));

  cStringObj stored("secret");
  // Capacity is read before ZeroFill so that every unit up to it can be checked for zero while the
  // length stays at 6.
  const uint32_t capacity = stored.capacity();
  stored.ZeroFill();
  EXPECT_EQ(stored.length(), 6u);
  for (uint32_t i = 0; i < capacity; ++i) EXPECT_EQ(stored.m_data[i], u'\0');
  cStringObj empty;
  empty.ZeroFill();
  EXPECT_TRUE(empty.empty());
}

}  // namespace
