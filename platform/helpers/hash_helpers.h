#pragma once

// Fixed-size hash values between product structures (plain byte arrays) and byte blobs.
#include <array>
#include <cstdint>
#include <span>

#include "qor/types/vector.h"

namespace platform::helpers {

using Md5Hash = std::array<uint8_t, 16>;
using Sha256Hash = std::array<uint8_t, 32>;

// A new blob with the hash's bytes in order; std::bad_alloc when memory runs out.
qor::blob_t HashToBlob(std::span<const uint8_t, 16> hash);
qor::blob_t HashToBlob(std::span<const uint8_t, 32> hash);

// An empty blob gives the all-zero hash, a blob of exactly the hash's size its bytes; any
// other size throws qor::CheckFailedException with "blob and hash sizes are not equal".
Md5Hash BlobToMd5Hash(const qor::blob_t& blob);
Sha256Hash BlobToSha256Hash(const qor::blob_t& blob);

}  // namespace platform::helpers
