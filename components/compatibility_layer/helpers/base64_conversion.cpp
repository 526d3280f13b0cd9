/*
 * Converts between base64 text held in a cStringObj and a byte blob. The Try functions return a
 * result, and the Convert wrappers return an empty value on failure. Each intermediate narrow copy
 * sits under a secure-zero guard, so it is wiped when the scope ends, on success or on an
 * exception. Exceptions become results through HandleCurrentException with the service locator
 * from the root.
 */
#include "components/compatibility_layer/base64_conversion.h"

#include <cstring>
#include <exception>
#include <new>

#include "components/compatibility_layer/crypto_provider_base64.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/types/secure_zero.h"

namespace dremo_settings_compatibility::orvo {

namespace {
using qor::types::secure_zero_container_guard;
}  // namespace

qor::result_t TryConvertBase64ToBlob(const cStringObj& text, qor::blob_t& blob) noexcept {
  try {
    qor::string8_t exported = text.ConvertToString8();
    const secure_zero_container_guard exported_guard(exported);
    qor::string8_t decoded = lumdal_common::crypto_provider::base64DecodeNoThrow(exported);
    const secure_zero_container_guard decoded_guard(decoded);
    blob.resize(decoded.size());
    // The copy is skipped when nothing was decoded, leaving the blob resized to zero.
    if (!decoded.empty()) std::memcpy(blob.data(), decoded.data(), decoded.size());
    return qor::results::ok;
  } catch (const std::exception&) {
    return qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                       "Conversion from base64 encoded cStringObj to blob_t has been failed");
  }
}

qor::result_t TryConvertBlobToBase64(const qor::blob_t& blob, cStringObj& text) noexcept {
  try {
    qor::string8_t bytes;
    const secure_zero_container_guard bytes_guard(bytes);
    if (!blob.empty()) bytes.assign(reinterpret_cast<const char*>(blob.data()), blob.size());
    qor::string8_t encoded = lumdal_common::crypto_provider::base64EncodeNoThrow(bytes);
    const secure_zero_container_guard encoded_guard(encoded);
    cStringObj imported;
    const qor::result_t result = imported.assign(encoded.c_str(), tollen::code_pages::string8);
    // An out-of-memory result is rethrown as bad_alloc and any other failure as a result
    // exception, so both reach the handler below.
    if (result == qor::results::out_of_memory) throw std::bad_alloc();
    if (qor::failed(result)) throw qor::ResultCodeException(result);
    // The target is wiped and replaced only after the import succeeded, so a failure leaves it as
    // it was.
    text.SecureClear();
    text = std::move(imported);
    return qor::results::ok;
  } catch (const std::exception&) {
    return qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                       "Conversion from blob_t to base64 encoded cStringObj has been failed");
  }
}

qor::blob_t ConvertBase64ToBlob(const cStringObj& text) noexcept {
  qor::blob_t blob;
  // The failure is traced; these callers' contract is an empty blob for it.
  static_cast<void>(TryConvertBase64ToBlob(text, blob));
  return blob;
}

cStringObj ConvertBlobToBase64(const qor::blob_t& blob) noexcept {
  cStringObj text;
  // The failure is traced; these callers' contract is an empty text for it.
  static_cast<void>(TryConvertBlobToBase64(blob, text));
  return text;
}

}  // namespace dremo_settings_compatibility::orvo
