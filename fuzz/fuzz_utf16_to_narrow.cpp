// UTF-16 text from outside (registry values, framework strings) to UTF-8 and to the narrow
// text of the current locale: the counted length is the length written, UTF-8 decodes back
// to the same units, and the locale's form is the UTF-8 form less what it cannot represent.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qor/text/code_point.h"
#include "qor/text/conversion.h"

namespace {

using qor::string16_t;
using qor::string8_t;
using namespace qor::text;

bool is_surrogate(uint32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

// The UTF-8 form of the code points that a locale can represent: everything but lone
// surrogates in a UTF-8 locale, ASCII alone in the C locale.
string8_t representable_utf8(const string16_t& text, bool utf8_locale) {
  string8_t out;
  const char16_t* const last = text.data() + text.size();
  for (const char16_t* p = text.data(); p != last;) {
    const decoded_t c = utf16_decode(p, last);
    if (utf8_locale ? !is_surrogate(c.code_point) : c.code_point < 0x80) {
      char bytes[4];
      out.append(bytes, utf8_encode(c.code_point, bytes));
    }
    p += c.length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  // The first byte picks the locale, the rest are UTF-16 units, low byte first.
  const bool utf8_locale = (data[0] & 1) == 0;
  if (std::setlocale(LC_ALL, utf8_locale ? "C.UTF-8" : "C") == nullptr) std::abort();
  string16_t text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  uint32_t counted = 0;
  if (utf16_to_utf8_length(text.data(), text.data() + text.size(), counted) != 0) std::abort();
  string8_t utf8("previous");
  if (Utf16ToUtf8(text, utf8) != 0 || utf8.size() != counted) std::abort();
  string16_t back;
  if (Utf8ToUtf16(utf8.data(), utf8.size(), back) != 0 || back != text) std::abort();

  string8_t narrow("kept:");
  if (to_narrow_locale(text.data(), text.size(), narrow) != 0) std::abort();
  if (narrow != string8_t("kept:") + representable_utf8(text, utf8_locale)) std::abort();
  return 0;
}
