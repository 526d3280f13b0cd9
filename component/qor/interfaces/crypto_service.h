#pragma once

#include "qor/interfaces/byte_range.h"
#include "qor/interfaces/object.h"
#include "qor/types/vector.h"

// The host's crypto service: bytes encrypted for this machine and back.
struct ICryptoService : qor::IObject {
  static constexpr uint32_t iid = 0x009EAFABu;

  virtual qor::result_t QOR_CALL EncryptBytes(const qor::blob_t& plain, qor::blob_t& cipher) = 0;
  // Only 0 counts as success.
  virtual qor::result_t QOR_CALL DecryptBytes(const qor::byte_range_t& cipher, qor::blob_t& plain) = 0;
};
