#include "components/compatibility_layer/plain_text_conversion.h"

#include <exception>
#include <new>
#include <utility>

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

qor::result_t TextToBlob(const cStringObj& text, qor::blob_t& bytes) noexcept {
  try {
    qor::string8_t narrow = text.ToString8();
    const secure_zero_container_guard narrow_guard(narrow);
    // The export answers no text for a text that does not convert.
    if (narrow.empty() && !text.empty()) throw qor::ResultCodeException(qor::results::invalid_argument);
    qor::blob_t converted;
    converted.append(narrow.begin(), narrow.end());
    bytes = std::move(converted);
    return qor::results::ok;
  } catch (const std::exception&) {
    return qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                       "Conversion from cStringObj to blob_t has been failed");
  }
}

qor::result_t BlobToPlainText(const qor::blob_t& bytes, cStringObj& text) noexcept {
  try {
    qor::string8_t narrow;
    const secure_zero_container_guard narrow_guard(narrow);
    narrow.reserve(bytes.size());
    narrow.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const qor::result_t imported = tq_qor::AssignTollenStringUpToFirstZero(narrow, text);
    if (imported == qor::results::out_of_memory) throw std::bad_alloc();
    if (qor::failed(imported)) throw qor::ResultCodeException(imported);
    return imported;
  } catch (const std::exception&) {
    return qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                       "Conversion from blob_t to plain text cStringObj has been failed");
  }
}

}  // namespace compatibility_layer
