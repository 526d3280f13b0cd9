// Product strings from outside: base64 texts kept in them decode to blobs that encode and
// decode back to the same bytes, any blob survives the trip through its text, and a string's
// export to UTF-8 gives the converted text, the length it needs, or nothing when it holds a
// unit without a UTF-8 form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "components/compatibility_layer/base64_conversion.h"
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/text/code_point.h"
#include "qor/text/conversion.h"
#include "tollenhost/root_object.h"

namespace {

using dremo_settings_compatibility::orvo::ConvertBase64ToBlob;
using dremo_settings_compatibility::orvo::ConvertBlobToBase64;

// Units up to the first 0, as a product string takes them.
cStringObj product_string(const std::vector<char16_t>& units) {
  std::vector<char16_t> terminated(units);
  terminated.push_back(u'\0');
  cStringObj text;
  if (text.assign(terminated.data(), tollen::code_pages::utf16) != 0) std::abort();
  return text;
}

bool has_lone_surrogate(const cStringObj& text) {
  const char16_t* const last = text.c_str() + text.length();
  for (const char16_t* p = text.c_str(); p != last;) {
    const qor::text::decoded_t c = qor::text::utf16_decode(p, last);
    if (c.code_point >= 0xD800 && c.code_point <= 0xDFFF) return true;
    p += c.length;
  }
  return false;
}

qor::blob_t blob_of(const uint8_t* data, size_t size) {
  qor::blob_t blob;
  blob.resize(size);
  for (size_t i = 0; i < size; ++i) blob[i] = data[i];
  return blob;
}

void check_blob_round_trip(const qor::blob_t& blob) {
  if (ConvertBase64ToBlob(ConvertBlobToBase64(blob)) != blob) std::abort();
}

void check_export(const cStringObj& text, uint32_t buffer_size) {
  const qor::string8_t exported = text.ToString8();
  if (has_lone_surrogate(text)) {
    if (!exported.empty()) std::abort();
    return;
  }
  qor::string8_t expected;
  if (qor::text::Utf16ToUtf8(text.ToString16(), expected) != 0 || exported != expected) std::abort();

  std::vector<char> buffer(buffer_size + 1, '\x55');
  uint32_t length = 0;
  const qor::result_t result = text.Export(buffer.data(), buffer_size, tollen::code_pages::string8, &length);
  if (length != expected.size() + 1) std::abort();
  if (length > buffer_size) {
    if (result != qor::results::buffer_too_small) std::abort();
  } else if (result != 0 || qor::string8_t(buffer.data()) != expected || buffer[length] != '\x55') {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  if (size == 0 || size > 0x4000) return 0;

  // The bytes as a text of one unit each, as base64 is stored.
  const cStringObj stored = product_string(std::vector<char16_t>(data, data + size));
  check_blob_round_trip(ConvertBase64ToBlob(stored));
  check_blob_round_trip(blob_of(data, size));

  // The first byte sizes an export buffer; the rest are UTF-16 units, low byte first.
  std::vector<char16_t> units;
  for (size_t i = 1; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  check_export(product_string(units), data[0]);
  return 0;
}
