/*
 * Checks the layer's value conversions: SID text to binary and back, base64 in both directions,
 * and the descriptions of result codes. Base64 comes in a form that gives an empty value and
 * traces on failure, and an answering form that returns a result. Host controls make Win32 calls
 * and heap allocations fail on demand. A recording tracer provided to the service locator captures
 * every trace, so each test can check both the result and what was traced. Failed conversions must
 * leave output arguments as they were, and base64 must leave no plain copy of its data in a freed
 * heap block.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "components/compatibility_layer/base64_conversion.h"
#include "components/compatibility_layer/crypto_provider_base64.h"
#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/sid_conversion.h"
#include "hostenv/win32_call_controls.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "qorhost/tracer.h"
#include "tollenhost/heap_controls.h"

namespace {

using namespace dremo_settings_compatibility;

std::string Narrow(const qor::string8_t& s) { return std::string(s.data(), s.size()); }
std::string Narrow(const qor::blob_t& b) { return std::string(b.begin(), b.end()); }
// Pushes each char as an unsigned byte, so the zero bytes of a length-given string survive.
qor::blob_t Blob(const std::string& bytes) {
  qor::blob_t blob;
  for (char c : bytes) blob.push_back(static_cast<uint8_t>(c));
  return blob;
}

class ValueConversions : public ProductStructuresTest {
 protected:
  // Providing the recording tracer under the tracer interface id lets the tests read back what the
  // conversions trace.
  ValueConversions() { locator_->provide(qor::ITracer::iid, tracer_.get()); }
  // Clears any armed Win32 call failures so they do not carry over into the next test.
  ~ValueConversions() override { hostenv::win32::reset_calls(); }

  qorhost::Ref<qorhost::RecordingTracer> tracer_ = qorhost::Ref<qorhost::RecordingTracer>::make();
};

TEST_F(ValueConversions, SidTextsRoundTripThroughBlobs) {
  for (const char16_t* text : {u"S-1-5-18", u"S-1-5-21-1004336348-1177238915-682003330-512", u"S-1-1-0"}) {
    qor::blob_t blob;
    ASSERT_EQ(ConvertStringSidToBlob(qor::string16_t(text), blob), 0);
    // A binary SID is an 8-byte header, whose second byte counts the sub-authorities, plus 4 bytes
    // for each one. S-1-5-18 has one and takes 12 bytes; the five-part domain SID takes 28.
    EXPECT_EQ(blob.size(), 8u + 4u * blob[1]);
    // The output starts non-empty to show that the conversion replaces it rather than appending.
    qor::string16_t back(u"previous");
    ASSERT_EQ(ConvertSidBlobToString(blob, back), 0);
    EXPECT_EQ(back, text);
  }
}

TEST_F(ValueConversions, InvalidSidsAnswerTheMappedWin32Error) {
  const qor::result_t invalid_sid = qor::make_result(0x80070539);
  for (const char16_t* text : {u"", u"S-1", u"S-2-5-18", u"S-1-5-x", u"Administrators"}) {
    qor::blob_t blob;
    // Each malformed text answers the same result and leaves the blob empty.
    EXPECT_EQ(ConvertStringSidToBlob(qor::string16_t(text), blob), invalid_sid);
    EXPECT_TRUE(blob.empty());
  }
  qor::blob_t short_blob;
  // S-1-5-21-1-2 has three sub-authorities, so it takes 20 bytes. Dropping one byte leaves the
  // header declaring more than the blob holds.
  ASSERT_EQ(ConvertStringSidToBlob(qor::string16_t(u"S-1-5-21-1-2"), short_blob), 0);
  short_blob.resize(short_blob.size() - 1);
  qor::string16_t text(u"kept");
  EXPECT_EQ(ConvertSidBlobToString(short_blob, text), invalid_sid) << "declared sub-authorities beyond the blob";
  EXPECT_EQ(ConvertSidBlobToString(qor::blob_t{}, text), invalid_sid);
  EXPECT_EQ(ConvertSidBlobToString(Blob(std::string("\x02\x00\x00\x00\x00\x00\x00\x05", 8)), text), invalid_sid);
  // None of the refused blobs touched the output text.
  EXPECT_EQ(text, u"kept");
}

TEST_F(ValueConversions, ASidCallThatFailsWithoutALastErrorStillFails) {
  // The call fails while leaving the last error at success. The conversion must still report a
  // failure, as unexpected, rather than take the zero error for success.
  hostenv::win32::fail_calls("CopySid", ERROR_SUCCESS);
  qor::blob_t blob;
  EXPECT_EQ(ConvertStringSidToBlob(qor::string16_t(u"S-1-5-18"), blob), qor::results::unexpected);
  // Failing this call with access denied shows that the Win32 error is mapped into the returned
  // result.
  hostenv::win32::fail_calls("ConvertSidToStringSidW", ERROR_ACCESS_DENIED);
  ASSERT_EQ(ConvertStringSidToBlob(qor::string16_t(u"S-1-5-18"), blob), 0);
  qor::string16_t text;
  EXPECT_EQ(ConvertSidBlobToString(blob, text), qor::results::access_denied);
}

TEST_F(ValueConversions, SidConversionsAnswerOutOfMemory) {
  qor::blob_t blob;
  hostenv::win32::heap_fail_nth_allocation(2);  // the SID, then the blob
  // Running out of memory is answered as a result, not thrown.
  EXPECT_EQ(ConvertStringSidToBlob(qor::string16_t(u"S-1-5-18"), blob), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
  ASSERT_EQ(ConvertStringSidToBlob(qor::string16_t(u"S-1-5-21-1004336348-1177238915-682003330-512"), blob), 0);
  qor::string16_t text;
  hostenv::win32::heap_fail_nth_allocation(2);  // the system's text, then the copy
  EXPECT_EQ(ConvertSidBlobToString(blob, text), qor::results::out_of_memory);
}

TEST_F(ValueConversions, Base64EncodesWithoutPaddingAndDecodesBack) {
  const struct {
    std::string bytes;
    std::string text;
  } rows[] = {
      {"", ""},
      {"a", "YQ"},
      {"ab", "YWI"},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA"},
      {"abcde", "YWJjZGU"},
      {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  // Encoding drops the padding. One byte, 8 bits, takes two characters, so "a" gives YQ; two bytes
  // take three characters; three bytes fill four exactly. The last row reaches the two alphabet
  // characters beyond letters and digits.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const cStringObj text = orvo::ConvertBlobToBase64(Blob(row.bytes));
    EXPECT_EQ(Narrow(text.ToString8()), row.text);
    EXPECT_EQ(Narrow(orvo::ConvertBase64ToBlob(text)), row.bytes);
  }
  // Successful conversions trace nothing.
  EXPECT_TRUE(tracer_->records().empty());
}

TEST_F(ValueConversions, Base64DecodingCountsSixBitsPerCharacterAndPaddingAsZeros) {
  using lumdal_common::crypto_provider::base64DecodeNoThrow;
  const struct {
    std::string text;
    std::string bytes;
  } rows[] = {
      {"Y", ""},
      {"YW", "a"},
      {"YWJjZ", "abc"},
      {"YWI=", std::string("ab\0", 3)},
      {"YQ==", std::string("a\0\0", 3)},
  };
  // Each character carries six bits and only whole bytes are kept: Y gives 6 bits and no byte, YW
  // 12 bits and one byte, YWJjZ 30 bits and three bytes. Padding characters decode as zero bits,
  // so YWI= gives a third, zero byte.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Narrow(base64DecodeNoThrow(qor::string8_t(row.text.c_str()))), row.bytes);
  }
  EXPECT_TRUE(tracer_->records().empty());
}

TEST_F(ValueConversions, TextOutsideTheAlphabetIsTracedAndPassedThrough) {
  for (const char* text : {"*abc", "YWJ*", "YWJjZ*", "YW Jj"}) {
    SCOPED_TRACE(text);
    // Cleared for each text, so exactly one record is expected per text.
    tracer_->clear();
    // A text with a character outside the alphabet, a space included, comes back as its own bytes.
    EXPECT_EQ(Narrow(lumdal_common::crypto_provider::base64DecodeNoThrow(qor::string8_t(text))), text);
    const auto traced = tracer_->texts(300);
    ASSERT_EQ(traced.size(), 1u);
    // rfind from position 0 tests that the record starts with the function's name.
    EXPECT_EQ(traced[0].rfind("lumdal_common::crypto_provider::base64DecodeNoThrow ", 0), 0u) << traced[0];

    const cStringObj product(text);
    EXPECT_EQ(Narrow(orvo::ConvertBase64ToBlob(product)), text) << "the text's own bytes";
  }
}

TEST_F(ValueConversions, Base64ConversionsThatRunOutOfMemoryAreTracedAndGiveEmptyResults) {
  const cStringObj text("YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=");
  // Arms allocation failures with 1 and disarms them with 0 right after, so only the conversion
  // runs under failure.
  hostenv::win32::heap_fail_from_allocation(1);
  const qor::blob_t blob = orvo::ConvertBase64ToBlob(text);
  hostenv::win32::heap_fail_from_allocation(0);
  // The failure gives an empty blob and one trace.
  EXPECT_TRUE(blob.empty());
  ASSERT_EQ(tracer_->texts(300).size(), 1u);
  EXPECT_EQ(tracer_->texts(300)[0].rfind("Conversion from base64 encoded cStringObj to blob_t has been failed ", 0), 0u);

  // Forty bytes, so the encoding's temporaries need heap blocks.
  const qor::blob_t bytes = Blob(std::string(40, 'x'));
  hostenv::win32::heap_fail_from_allocation(1);
  const cStringObj encoded = orvo::ConvertBlobToBase64(bytes);
  hostenv::win32::heap_fail_from_allocation(0);
  EXPECT_TRUE(encoded.empty());
  // Traces accumulate, so the encoding's failure is the second record.
  ASSERT_EQ(tracer_->texts(300).size(), 2u);
  EXPECT_EQ(tracer_->texts(300)[1].rfind("Conversion from blob_t to base64 encoded cStringObj has been failed ", 0), 0u);
}

// Callers that must not take a failure for an empty value ask the answering forms: a text of
// no bytes succeeds empty, a failure leaves the target as it was.
TEST_F(ValueConversions, AnsweringBase64ConversionsTellAFailureFromNoBytes) {
  // An empty text, padding alone and a single six-bit character hold no whole byte. Each succeeds
  // and empties the blob.
  for (const char* text : {"", "=", "Y"}) {
    SCOPED_TRACE(text);
    qor::blob_t blob = Blob("kept");
    EXPECT_EQ(orvo::TryConvertBase64ToBlob(cStringObj(text), blob), qor::results::ok);
    EXPECT_TRUE(blob.empty());
  }
  // A text that does not convert to narrow text stands for no bytes either: it is refused.
  {
    qor::blob_t blob = Blob("kept");
    EXPECT_EQ(orvo::TryConvertBase64ToBlob(cStringObj(u"YW\xD800Jj"), blob), qor::results::invalid_argument);
    EXPECT_EQ(Narrow(blob), "kept");
    ASSERT_EQ(tracer_->texts(300).size(), 1u);
    EXPECT_EQ(tracer_->texts(300)[0].rfind("Conversion from base64 encoded cStringObj to blob_t has been failed ", 0), 0u);
    // Cleared so that the final count covers only the two memory failures below.
    tracer_->clear();
  }
  // Long enough for every temporary to need the heap.
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  const cStringObj encodedLetters("YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo");
  qor::blob_t blob = Blob("kept");
  hostenv::win32::heap_fail_from_allocation(1);
  const qor::result_t decoded = orvo::TryConvertBase64ToBlob(encodedLetters, blob);
  hostenv::win32::heap_fail_from_allocation(0);
  EXPECT_EQ(decoded, qor::results::out_of_memory);
  // The failure leaves the target untouched; the retry with allocation working then decodes all 26
  // letters.
  EXPECT_EQ(Narrow(blob), "kept");
  EXPECT_EQ(orvo::TryConvertBase64ToBlob(encodedLetters, blob), qor::results::ok);
  EXPECT_EQ(Narrow(blob), letters);

  const qor::blob_t bytes = Blob(letters);
  cStringObj text("kept");
  hostenv::win32::heap_fail_from_allocation(1);
  const qor::result_t encoded = orvo::TryConvertBlobToBase64(bytes, text);
  hostenv::win32::heap_fail_from_allocation(0);
  EXPECT_EQ(encoded, qor::results::out_of_memory);
  EXPECT_EQ(Narrow(text.ToString8()), "kept");
  // After the failed encode the target still reads kept; the retry replaces it with the unpadded
  // encoding.
  EXPECT_EQ(orvo::TryConvertBlobToBase64(bytes, text), qor::results::ok);
  EXPECT_EQ(Narrow(text.ToString8()), "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo");
  EXPECT_EQ(tracer_->texts(300).size(), 2u) << "each failure is traced";
}

// The blob may hold a secret, and the text that the encoding replaces may be one in plain text:
// neither the decoded bytes nor the replaced text reach a freed block of either heap.
TEST_F(ValueConversions, Base64ConversionsLeaveNoPlainCopyInAFreedBlock) {
  const std::string secret = "p@ssw0rd-long-enough-for-every-temporary-copy-to-need-a-block-of-the-process-heap";
  const std::u16string former = u"f0rmer-plain-password-long-enough-for-a-block-of-its-own";
  std::string freed;
  // Each watcher appends the bytes of every freed block of its heap to one string, which is
  // searched afterwards.
  const auto watch = [&](const void* block, uint64_t bytes) { freed.append(static_cast<const char*>(block), bytes); };
  const auto contains = [&](const void* bytes, size_t size) {
    return freed.find(std::string(static_cast<const char*>(bytes), size)) != std::string::npos;
  };
  {
    const qor::blob_t bytes = Blob(secret);
    cStringObj text(former.c_str());
    cStringObj encoded;
    qor::blob_t decoded;
    // Both heaps are watched only around the conversions and released before the locals are
    // destroyed. Freeing the final blobs and texts themselves is therefore not counted.
    tollenhost::WatchFreedBlocks(watch);
    hostenv::win32::heap_watch_freed_blocks(watch);
    ASSERT_EQ(orvo::TryConvertBlobToBase64(bytes, text), 0);
    ASSERT_EQ(encoded.assign(text), 0);
    ASSERT_EQ(orvo::TryConvertBase64ToBlob(encoded, decoded), 0);
    hostenv::win32::heap_watch_freed_blocks(nullptr);
    tollenhost::WatchFreedBlocks(nullptr);
    EXPECT_EQ(Narrow(decoded), secret);
  }
  // Searching for the first half of the data also catches a freed block that held only that half.
  EXPECT_FALSE(contains(secret.data(), secret.size() / 2)) << "the decoded bytes or their copy";
  // The former text is searched as UTF-16 bytes, the form cStringObj held it in.
  EXPECT_FALSE(contains(former.data(), former.size() * sizeof(char16_t))) << "the replaced text";
}

TEST(ErrorCodes, ResultsAreDescribedWithTheTextsOfTheirFacility) {
  const struct {
    uint32_t code;
    const char* description;
  } rows[] = {
      {0xA07F0001, "0xa07f0001 (Conversion failed)"},
      {0xA07F0002, "0xa07f0002 (Not supported or not installed)"},
      {0xA07F0003, "0xa07f0003 (Compatibility specific not found)"},
      {0xA07F0004, "0xa07f0004 (Compatibility specific MetaInfo not found)"},
      {0xA07F0005, "0xa07f0005 (Operation not compatible)"},
      {0xA07F0006, "0xa07f0006 (Unknown compatibility result code)"},
      {0x207F0001, "0x207f0001 (Unknown compatibility result code)"},
      {0x8000004C, "0x8000004c (Not found)"},
      {0x00000000, "0x00000000 (No error)"},
      {0x80010102, "0x80010102 (File not found)"},
      {0xDC07C226, "0xdc07c226 (Unknown result code)"},
      {0xA6410005, "0xa6410005 (Unknown task)"},
      {0x26410002, "0x26410002 (Unknown TaskManager result code)"},
      {0xA6420002, "0xa6420002 (Unknown schedule time)"},
      {0xA6430001, "0xa6430001 (Settings not found)"},
      {0xA6430004, "0xa6430004 (Unknown SettingsManager result code)"},
      {0xA6440003, "0xa6440003 (Can't find service specified)"},
  };
  // Each description is the code as eight lowercase hexadecimal digits followed by its text. A
  // code of a known facility without an entry of its own gets that facility's unknown-code text,
  // and a code of no known facility gets the general one.
  for (const auto& row : rows)
    EXPECT_EQ(Narrow(error_codes::DescribeResult(qor::make_result(row.code)).ToString()), row.description);
}

}  // namespace
