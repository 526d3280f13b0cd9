#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"
#include "qor/types/vector.h"

// The stored form of secret strings of settings.
struct ISensitiveDataCrypto : qor::IObject {
  static constexpr uint32_t iid = 0xbf813ab3u;

  // Plain bytes to cipher bytes in place; `parameter` is always 1.
  virtual qor::result_t QOR_CALL Encrypt(qor::blob_t& bytes, const uint32_t& parameter) = 0;
  virtual qor::result_t QOR_CALL Decrypt(qor::blob_t& bytes, const uint32_t& parameter) = 0;
  // 0 for cipher bytes of Encrypt, 1 for other bytes, negative on failure.
  virtual qor::result_t QOR_CALL IsEncrypted(const qor::blob_t& bytes) = 0;
};
