/*
 * Copies fixed-size MD5 and SHA-256 hashes into byte blobs and back, with one template for each
 * direction. ToBlob reserves the hash's size and appends the bytes in order. FromBlob accepts only
 * an empty blob or one of exactly the hash's size.
 */
#include "helpers/hash_helpers.h"

#include <algorithm>

#include "qor/exception/exception.h"

namespace platform::helpers {

namespace {

constexpr const char* hash_helpers_file = "hash_helpers";
constexpr int32_t size_check_line = 52;

template <size_t Size>
qor::blob_t ToBlob(std::span<const uint8_t, Size> hash) {
  qor::blob_t blob;
  blob.reserve(Size);
  for (uint8_t byte : hash) blob.push_back(byte);
  return blob;
}

template <typename Hash>
Hash FromBlob(const qor::blob_t& blob) {
  Hash hash{};
  // This test comes before the size check, so an empty blob (size 0 against 16 or 32) returns the
  // value-initialized hash instead of throwing.
  if (blob.empty()) return hash;
  if (blob.size() != hash.size())
    throw qor::CheckFailedException(hash_helpers_file, size_check_line) << "blob and hash sizes are not equal";
  std::copy(blob.begin(), blob.end(), hash.begin());
  return hash;
}

}  // namespace

qor::blob_t HashToBlob(std::span<const uint8_t, 16> hash) { return ToBlob(hash); }

qor::blob_t HashToBlob(std::span<const uint8_t, 32> hash) { return ToBlob(hash); }

Md5Hash BlobToMd5Hash(const qor::blob_t& blob) { return FromBlob<Md5Hash>(blob); }

Sha256Hash BlobToSha256Hash(const qor::blob_t& blob) { return FromBlob<Sha256Hash>(blob); }

}  // namespace platform::helpers
