// OVAL package references from stored product settings, as UTF-16 text: reading the blob id
// either fails cleanly or gives an id of the storage's form, which a write accepts and a
// reference built from it gives back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "oval/helpers.h"
#include "qor/exception/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::string16_t reference;
  for (size_t at = 0; at + 1 < size; at += 2) {
    char16_t unit;
    std::memcpy(&unit, data + at, sizeof unit);
    reference.push_back(unit);
  }
  qor::string8_t id;
  try {
    id = oval::helpers::BlobIdOfReference(reference);
  } catch (const qor::CheckFailedException&) {
    return 0;
  }
  if (id.size() == 0 || id.size() > 64) std::abort();
  const std::optional<qor::string16_t> rebuilt = oval::helpers::ContentBlobReference(qor::string16_t(u"owner"), id);
  if (!rebuilt || !oval::helpers::IsBlobReference(*rebuilt) || oval::helpers::BlobIdOfReference(*rebuilt) != id)
    std::abort();
  return 0;
}
