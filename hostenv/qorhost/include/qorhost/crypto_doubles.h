#pragma once

// Doubles of the host's crypto services. Their "cipher" is a reversible transform: a marker
// that IsEncrypted recognises, then every plain byte XORed with cipher_key. Decrypting bytes
// without the marker fails with 0x80000046.
#include <cstdint>

#include "components/compatibility_layer/data_protection.h"
#include "components/compatibility_layer/sensitive_data_crypto.h"
#include "qor/interfaces/crypto_service.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

inline constexpr char cipher_marker[] = "QHENC:";
inline constexpr uint8_t cipher_key = 0x5A;

// The double's cipher of the bytes, and back; false for bytes without the marker.
qor::blob_t Encipher(const uint8_t* first, const uint8_t* last);
bool Decipher(const uint8_t* first, const uint8_t* last, qor::blob_t& plain);

class SensitiveDataCrypto final : public RefCounted<SensitiveDataCrypto, ISensitiveDataCrypto>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL Encrypt(qor::blob_t& bytes, const uint32_t& parameter) override;
  qor::result_t QOR_CALL Decrypt(qor::blob_t& bytes, const uint32_t& parameter) override;
  qor::result_t QOR_CALL IsEncrypted(const qor::blob_t& bytes) override;

 private:
  ~SensitiveDataCrypto() override = default;
  friend class RefCounted<SensitiveDataCrypto, ISensitiveDataCrypto>;
};

class CryptoService final : public RefCounted<CryptoService, ICryptoService>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL EncryptBytes(const qor::blob_t& plain, qor::blob_t& cipher) override;
  qor::result_t QOR_CALL DecryptBytes(const qor::byte_range_t& cipher, qor::blob_t& plain) override;

 private:
  ~CryptoService() override = default;
  friend class RefCounted<CryptoService, ICryptoService>;
};

// Protects UTF-16 texts with the double's cipher. TransformStoredText on load fails with
// 0x80000046 for a text chosen as undecryptable, and leaves other texts as they are.
class DataProtection final : public RefCounted<DataProtection, IDataProtection>, public RecordingDouble {
 public:
  qor::result_t QOR_CALL ProtectData(const qor::byte_range_t& plain, qor::blob_t* protectedData) override;
  qor::result_t QOR_CALL UnprotectData(const qor::byte_range_t& protectedData, qor::string16_t* plain) override;
  qor::result_t QOR_CALL TransformStoredText(qor::string16_t* text, uint32_t mode) override;

  void undecryptable(qor::string16_t text) { undecryptable_ = std::move(text); }

 private:
  ~DataProtection() override = default;
  friend class RefCounted<DataProtection, IDataProtection>;

  qor::string16_t undecryptable_;
};

}  // namespace qorhost
