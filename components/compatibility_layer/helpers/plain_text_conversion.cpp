#include "components/compatibility_layer/plain_text_conversion.h"

#include <exception>
#include <new>

#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/types/secure_zero.h"

namespace compatibility_layer {

using qor::types::secure_zero_container_guard;

void WipeString16(qor::string16_t& text) noexcept {
  qor::types::secure_zero(text.data(), text.size() * sizeof(char16_t));
}

qor::blob_t TextToBlob(const cStringObj& text) noexcept {
  qor::blob_t bytes;
  try {
    qor::string8_t narrow = text.ToString8();
    const secure_zero_container_guard narrow_guard(narrow);
    bytes.append(narrow.begin(), narrow.end());
  } catch (const std::exception&) {
    qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                "Conversion from cStringObj to blob_t has been failed");
    bytes.clear();
  }
  return bytes;
}

cStringObj BlobToPlainText(const qor::blob_t& bytes) noexcept {
  cStringObj text;
  try {
    qor::string8_t narrow;
    const secure_zero_container_guard narrow_guard(narrow);
    narrow.reserve(bytes.size());
    narrow.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const qor::result_t imported = tq_qor::AssignTollenString(narrow, text);
    if (imported == qor::results::out_of_memory) throw std::bad_alloc();
    if (qor::failed(imported)) throw qor::ResultCodeException(imported);
  } catch (const std::exception&) {
    qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                "Conversion from blob_t to plain text cStringObj has been failed");
    text.SecureClear();
  }
  return text;
}

}  // namespace compatibility_layer
