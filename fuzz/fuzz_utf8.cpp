// UTF-8 from outside: neither the strict conversion nor the lenient iterator may read past
// the input or fail on any byte sequence.
#include <cstddef>
#include <cstdint>

#include "qor/text/conversion.h"
#include "qor/text/utf8_to_utf16_iterator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* first = reinterpret_cast<const char*>(data);
  const char* last = first + size;

  qor::string16_t strict;
  (void)qor::text::Utf8ToUtf16(first, static_cast<uint32_t>(size), strict);

  qor::string16_t lenient;
  for (qor::text::detail::utf8_to_utf16_iterator it(first, last), end; it != end; ++it) {
    const char16_t unit = *it;
    lenient.append(&unit, 1);
  }
  return 0;
}
