/*
 * Stands in for encryption services with a reversible transform. Encipher puts cipher_marker in
 * front, without its closing null, and XORs every byte with cipher_key. Decipher checks for the
 * marker, drops it and XORs back, so deciphering an enciphered blob gives the blob back. Each
 * service method takes its result from enter and returns it at once on failure. IsEncrypted judges
 * by the marker alone, and input that lacks the marker is refused with invalid_argument.
 */
#include "qorhost/crypto_doubles.h"

#include <cstring>

#include "qorhost/memory_failure.h"

namespace qorhost {
namespace {

constexpr size_t marker_length = sizeof cipher_marker - 1;

bool HasMarker(const uint8_t* first, const uint8_t* last) {
  // A range too short to hold the marker counts as unmarked, so memcmp reads only within the
  // range.
  return static_cast<size_t>(last - first) >= marker_length && std::memcmp(first, cipher_marker, marker_length) == 0;
}

}  // namespace

qor::blob_t Encipher(const uint8_t* first, const uint8_t* last) {
  qor::blob_t cipher;
  cipher.reserve(static_cast<uint32_t>(marker_length + (last - first)));
  cipher.append(cipher_marker, cipher_marker + marker_length);
  for (const uint8_t* byte = first; byte != last; ++byte) cipher.push_back(static_cast<uint8_t>(*byte ^ cipher_key));
  return cipher;
}

bool Decipher(const uint8_t* first, const uint8_t* last, qor::blob_t& plain) {
  // On a missing marker `plain` is left as it was; the callers decipher into a local blob and move
  // it in only on success.
  if (!HasMarker(first, last)) return false;
  plain.clear();
  for (const uint8_t* byte = first + marker_length; byte != last; ++byte)
    plain.push_back(static_cast<uint8_t>(*byte ^ cipher_key));
  return true;
}

// The bytes change only once the whole result is made: a call whose memory runs out leaves
// them as they were.
qor::result_t SensitiveDataCrypto::Encrypt(qor::blob_t& bytes, const uint32_t&) {
  const qor::result_t answered = enter("Encrypt");
  if (qor::failed(answered)) return answered;
  return AnswerMemoryFailure([&] {
    bytes = Encipher(bytes.begin(), bytes.end());
    return answered;
  });
}

qor::result_t SensitiveDataCrypto::Decrypt(qor::blob_t& bytes, const uint32_t&) {
  const qor::result_t answered = enter("Decrypt");
  if (qor::failed(answered)) return answered;
  return AnswerMemoryFailure([&] {
    qor::blob_t plain;
    // A blob without the marker leaves `bytes` unchanged and reports invalid_argument in place of
    // enter's success result.
    if (!Decipher(bytes.begin(), bytes.end(), plain)) return qor::results::invalid_argument;
    bytes = std::move(plain);
    return answered;
  });
}

qor::result_t SensitiveDataCrypto::IsEncrypted(const qor::blob_t& bytes) {
  const qor::result_t answered = enter("IsEncrypted");
  if (qor::failed(answered)) return answered;
  // Nothing allocates here, so there is no memory-failure wrapper: a marked blob gives ok, and any
  // other blob, an empty one included, gives false_.
  return HasMarker(bytes.begin(), bytes.end()) ? qor::results::ok : qor::results::false_;
}

qor::result_t CryptoService::EncryptBytes(const qor::blob_t& plain, qor::blob_t& cipher) {
  const qor::result_t answered = enter("EncryptBytes");
  if (qor::failed(answered)) return answered;
  return AnswerMemoryFailure([&] {
    cipher = Encipher(plain.begin(), plain.end());
    return answered;
  });
}

qor::result_t CryptoService::DecryptBytes(const qor::byte_range_t& cipher, qor::blob_t& plain) {
  const qor::result_t answered = enter("DecryptBytes");
  if (qor::failed(answered)) return answered;
  return AnswerMemoryFailure([&] {
    qor::blob_t deciphered;
    if (!Decipher(cipher.begin, cipher.end, deciphered)) return qor::results::invalid_argument;
    plain = std::move(deciphered);
    return answered;
  });
}

qor::result_t DataProtection::ProtectData(const qor::byte_range_t& plain, qor::blob_t* protectedData) {
  const qor::result_t answered = enter("ProtectData");
  // A null output pointer still returns enter's success result, with nothing written.
  if (qor::failed(answered) || protectedData == nullptr) return answered;
  return AnswerMemoryFailure([&] {
    *protectedData = Encipher(plain.begin, plain.end);
    return answered;
  });
}

qor::result_t DataProtection::UnprotectData(const qor::byte_range_t& protectedData, qor::string16_t* plain) {
  const qor::result_t answered = enter("UnprotectData");
  if (qor::failed(answered) || plain == nullptr) return answered;
  return AnswerMemoryFailure([&] {
    qor::blob_t bytes;
    if (!Decipher(protectedData.begin, protectedData.end, bytes) || bytes.size() % 2 != 0)
      return qor::results::invalid_argument;
    // The plain bytes are read as UTF-16 code units of two bytes each, hence the even-length
    // check: six bytes give a three-unit string.
    plain->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    return answered;
  });
}

qor::result_t DataProtection::TransformStoredText(qor::string16_t* text, uint32_t mode) {
  const qor::result_t answered = enter("TransformStoredText");
  if (qor::failed(answered)) return answered;
  if (text == nullptr) return qor::results::invalid_argument;
  // Only loading is checked, and a stored text equal to undecryptable_ fails. An empty
  // undecryptable_ lets every text through, and no mode changes the text.
  if (mode == on_load && !undecryptable_.empty() && *text == undecryptable_) return qor::results::invalid_argument;
  return answered;
}

}  // namespace qorhost
