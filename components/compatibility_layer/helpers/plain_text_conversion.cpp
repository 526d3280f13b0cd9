/*
 * Converts a cStringObj's narrow text into a byte blob and a blob back into a cStringObj. Each
 * direction returns a result and hands exceptions to HandleCurrentException with the root's
 * service locator. The blob made from a text ends before its first zero unit.
 */
#include "components/compatibility_layer/plain_text_conversion.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "components/compatibility_layer/tollen/results.h"
#include "components/compatibility_layer/tollen/root_access.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/tollen/root.h"
#include "qor/types/secure_zero.h"

namespace compatibility_layer {

using qor::types::secure_zero_container_guard;

void WipeString16(qor::string16_t& text) noexcept {
  // Wipes only size() units, not the spare capacity.
  qor::types::secure_zero(text.data(), text.size() * sizeof(char16_t));
}

qor::result_t TextToBlob(const cStringObj& text, qor::blob_t& bytes) noexcept {
  try {
    // Exported into the buffer, which wipes what it held, so that no narrow copy is left.
    cStringObj::export_buffer_t narrow;
    // A failed export throws and is reported by the handler below.
    tq::ThrowIfFailed(text.ExportString8(narrow));
    // The product's text ends at its first zero unit, so a text that starts with one is empty.
    const char* const begin = narrow.data();
    qor::blob_t converted;
    // Example: a length-5 export holding "ab\0cd" gives the two bytes "ab".
    converted.append(begin, std::find(begin, begin + narrow.m_length, '\0'));
    // Assigned only after the copy succeeded, so a failure leaves bytes unchanged.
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
    tq::ThrowIfFailed(imported);
    // The import's success code is returned as it came.
    return imported;
  } catch (const std::exception&) {
    return qor::HandleCurrentException(tq_qor::GetServiceLocatorFromTollenRoot(),
                                       "Conversion from blob_t to plain text cStringObj has been failed");
  }
}

}  // namespace compatibility_layer
