#pragma once

// Byte vectors that held a secret are zeroed over their whole storage before the storage is
// reused or freed.
#include <cstdint>

#include "components/compatibility_layer/tollen/vector.h"
#include "qor/types/secure_zero.h"
#include "qor/types/vector.h"

namespace tq {

inline void WipeBytes(cVector<uint8_t>& bytes) noexcept {
  if (bytes.capacity_count() != 0) qor::types::secure_zero(bytes.begin(), bytes.capacity_count());
}

inline void WipeBytes(qor::blob_t& bytes) noexcept {
  if (bytes.capacity() != 0) qor::types::secure_zero(bytes.data(), bytes.capacity());
}

}  // namespace tq
