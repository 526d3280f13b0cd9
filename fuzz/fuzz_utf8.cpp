// UTF-8 from outside: neither the strict conversion nor the lenient iterator may read past
// the input or fail on any byte sequence. Where the strict conversion gives units that encode
// back to the very same bytes, the sequence was well-formed, and the lenient iterator must
// give the same units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qor/text/conversion.h"
#include "qor/text/utf8_to_utf16_iterator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* first = reinterpret_cast<const char*>(data);
  const char* last = first + size;

  qor::string16_t strict;
  const qor::result_t converted = qor::text::Utf8ToUtf16(first, static_cast<uint32_t>(size), strict);

  qor::string16_t lenient;
  for (qor::text::detail::utf8_to_utf16_iterator it(first, last), end; it != end; ++it) {
    const char16_t unit = *it;
    lenient.append(&unit, 1);
  }

  if (converted != 0) return 0;
  qor::string8_t encoded;
  if (qor::text::Utf16ToUtf8(strict, encoded) != 0) std::abort();
  const bool well_formed = encoded.size() == size && (size == 0 || std::memcmp(encoded.data(), data, size) == 0);
  if (well_formed && lenient != strict) std::abort();
  return 0;
}
