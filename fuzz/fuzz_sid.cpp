// Security identifiers from outside, as text (policy values) and as stored blobs: each either
// fails cleanly or converts, and whatever converts goes to the other form and back to the
// same blob.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "components/compatibility_layer/sid_conversion.h"
#include "components/compatibility_layer/tollen/root_access.h"

// No older framework here: the product-string routines beside the conversions are not reached.
tollen::Root* compatibility_layer::TollenRoot() { return nullptr; }

namespace {

using namespace dremo_settings_compatibility;

// A blob that converted must give a text that converts back to the blob.
void check_round_trip(const qor::blob_t& blob) {
  qor::string16_t text;
  if (ConvertSidBlobToString(blob, text) != 0) std::abort();
  qor::blob_t again;
  if (ConvertStringSidToBlob(text, again) != 0 || again != blob) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x1000) return 0;
  // The bytes as text, one unit each.
  qor::string16_t text;
  for (size_t i = 0; i < size; ++i) text.push_back(data[i]);
  qor::blob_t from_text;
  if (ConvertStringSidToBlob(text, from_text) == 0) {
    if (from_text.size() != 8u + 4u * from_text[1]) std::abort();
    check_round_trip(from_text);
  } else if (!from_text.empty()) {
    std::abort();
  }

  // The bytes as a blob: only the identifier's own length counts.
  qor::blob_t blob;
  for (size_t i = 0; i < size; ++i) blob.push_back(data[i]);
  qor::string16_t converted(u"kept");
  if (ConvertSidBlobToString(blob, converted) == 0) {
    blob.resize(8u + 4u * blob[1]);
    check_round_trip(blob);
  } else if (converted != qor::string16_t(u"kept")) {
    std::abort();
  }
  return 0;
}
