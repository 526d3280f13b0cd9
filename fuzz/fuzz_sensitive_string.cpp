// Passwords kept encrypted in settings, decrypted through the host's crypto service into
// product strings. The input is the decrypted bytes (UTF-16 units, little-endian, ending
// with a terminating unit that is dropped); the same bytes are also tried as the encrypted
// form itself, which the service may refuse. A decrypted text holds the units before the
// first zero unit, encrypts again, and decrypts to the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/product_cryptoutils.h"
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qorhost/crypto_doubles.h"
#include "qorhost/service_locator.h"
#include "tollenhost/root_object.h"

namespace {

// The text the decrypted bytes hold: whole units before the terminating one, up to the first 0.
qor::string16_t ExpectedText(const uint8_t* data, size_t size) {
  qor::string16_t text;
  const size_t units = size == 0 ? 0 : (size - 1) / 2;
  for (size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

qor::blob_t BlobOf(const uint8_t* first, const uint8_t* last) {
  qor::blob_t blob;
  blob.append(first, last);
  return blob;
}

void CheckRoundTrip(qor::IServiceLocator* locator, const cStringObj& plain) {
  qor::blob_t encrypted;
  if (EncryptSensitiveString(plain, locator, encrypted) != 0) std::abort();
  cStringObj again;
  if (DecryptSensitiveString(encrypted, locator, again) != 0) std::abort();
  if (again.ToString16() != plain.ToString16()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qorhost::Ref<qorhost::ServiceLocator> locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  static const qorhost::Ref<qorhost::CryptoService> crypto = [] {
    auto service = qorhost::Ref<qorhost::CryptoService>::make();
    locator->provide(ICryptoService::iid, service.get());
    return service;
  }();
  static tollenhost::RootObject root(locator.get());
  if (size > 0x10000) return 0;

  const qor::blob_t encrypted = qorhost::Encipher(data, data + size);
  cStringObj plain;
  if (DecryptSensitiveString(encrypted, locator.get(), plain) != 0) std::abort();
  if (plain.ToString16() != ExpectedText(data, size)) std::abort();
  CheckRoundTrip(locator.get(), plain);

  // The bytes as the encrypted form: refused without the service's marker, else read as above.
  cStringObj direct;
  const qor::result_t read = DecryptSensitiveString(BlobOf(data, data + size), locator.get(), direct);
  const size_t marker = sizeof qorhost::cipher_marker - 1;
  const bool marked = size >= marker && std::equal(data, data + marker, qorhost::cipher_marker);
  if ((read == 0) != marked) std::abort();
  return 0;
}
