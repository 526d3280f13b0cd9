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

qor::blob_t ConvertBase64ToBlob(const cStringObj& text) noexcept {
  qor::blob_t blob;
  try {
    qor::string8_t exported = text.ToString8();
    const secure_zero_container_guard exported_guard(exported);
    qor::string8_t decoded = lumdal_common::crypto_provider::base64DecodeNoThrow(exported);
    const secure_zero_container_guard decoded_guard(decoded);
    blob.resize(decoded.size());
    if (!decoded.empty()) std::memcpy(blob.data(), decoded.data(), decoded.size());
  } catch (const std::exception&) {
    qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                "Conversion from base64 encoded cStringObj to blob_t has been failed");
  }
  return blob;
}

cStringObj ConvertBlobToBase64(const qor::blob_t& blob) noexcept {
  cStringObj output;
  try {
    qor::string8_t bytes;
    const secure_zero_container_guard bytes_guard(bytes);
    if (!blob.empty()) bytes.assign(reinterpret_cast<const char*>(blob.data()), blob.size());
    qor::string8_t text = lumdal_common::crypto_provider::base64EncodeNoThrow(bytes);
    const secure_zero_container_guard text_guard(text);
    cStringObj imported;
    const qor::result_t result = imported.assign(text.c_str(), tollen::code_pages::string8);
    if (result == qor::results::out_of_memory) throw std::bad_alloc();
    if (qor::failed(result)) throw qor::ResultCodeException(result);
    output = std::move(imported);
  } catch (const std::exception&) {
    qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                "Conversion from blob_t to base64 encoded cStringObj has been failed");
  }
  return output;
}

}  // namespace dremo_settings_compatibility::orvo
