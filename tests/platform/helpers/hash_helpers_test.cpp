/*
 * Tests the conversions between fixed-size hash arrays and blobs. A hash becomes a blob of exactly
 * its byte count and converts back unchanged. An empty blob converts to a value-initialized hash,
 * and any other size throws a check failure. A failed allocation while building the blob surfaces
 * as std::bad_alloc.
 */
#include "helpers/hash_helpers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "hostenv/win32_controls.h"
#include "qor/exception/exception.h"

namespace {

using namespace platform::helpers;

// Builds a blob of n bytes counting up from first, e.g. Bytes(3) gives 1, 2, 3; values wrap after
// 255.
qor::blob_t Bytes(size_t n, uint8_t first = 1) {
  qor::blob_t blob;
  blob.resize(static_cast<uint32_t>(n));
  std::iota(blob.begin(), blob.end(), first);
  return blob;
}

TEST(HashHelpers, HashesBecomeBlobsOfTheirSizeAndBack) {
  Md5Hash md5;
  std::iota(md5.begin(), md5.end(), uint8_t{0xA0});
  const qor::blob_t md5_blob = HashToBlob(md5);
  ASSERT_EQ(md5_blob.size(), 16u);
  EXPECT_TRUE(std::equal(md5.begin(), md5.end(), md5_blob.begin()));
  EXPECT_EQ(BlobToMd5Hash(md5_blob), md5);

  Sha256Hash sha;
  std::iota(sha.begin(), sha.end(), uint8_t{3});
  const qor::blob_t sha_blob = HashToBlob(sha);
  ASSERT_EQ(sha_blob.size(), 32u);
  EXPECT_EQ(BlobToSha256Hash(sha_blob), sha);

  // A plain 16-byte array with only its first three elements set is accepted too and still gives
  // all 16 bytes.
  const uint8_t product_member[16] = {9, 8, 7};
  EXPECT_EQ(HashToBlob(product_member).size(), 16u);
}

TEST(HashHelpers, EmptyBlobsGiveZeroHashesAndOtherSizesThrow) {
  EXPECT_EQ(BlobToMd5Hash(qor::blob_t{}), Md5Hash{});
  EXPECT_EQ(BlobToSha256Hash(qor::blob_t{}), Sha256Hash{});
  // Sizes on both sides of 16, plus the SHA-256 size, must all be rejected by the MD5 conversion.
  for (size_t size : {1u, 15u, 17u, 32u}) {
    SCOPED_TRACE(size);
    try {
      BlobToMd5Hash(Bytes(size));
      ADD_FAILURE() << "no exception";
    } catch (const qor::CheckFailedException& e) {
      EXPECT_EQ(e.message(), u"blob and hash sizes are not equal");
      EXPECT_STREQ(e.file(), "hash_helpers");
      // The exception carries the file tag and position of the size check, so moving that check
      // changes this expectation.
      EXPECT_EQ(e.line(), 52);
    }
  }
  for (size_t size : {16u, 31u, 33u}) EXPECT_THROW(BlobToSha256Hash(Bytes(size)), qor::CheckFailedException) << size;
}

TEST(HashHelpers, ABlobThatCannotBeAllocatedThrowsBadAlloc) {
  const Md5Hash md5{};
  // Fails the first allocation from here on; passing 0 afterwards ends the failures so they do not
  // reach later tests.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(HashToBlob(md5), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
}

}  // namespace
