/*
 * Zeros a buffer through explicit_bzero, skipping null or empty buffers.
 */
#include "qor/types/secure_zero.h"

#include <cstring>

namespace qor::types {

void secure_zero(void* data, size_t size) noexcept {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

}  // namespace qor::types
