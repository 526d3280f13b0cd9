// Narrow text of the current locale from outside (environment, INI files, C runtime texts)
// to UTF-16: every target of the conversion gives the same units or the same failure, a
// text that converts goes back to the same bytes, and the 0-terminated form agrees with the
// range form up to the first 0 byte.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#include "qor/detail/small_string.h"
#include "qor/text/conversion.h"

namespace {

using qor::string16_t;
using qor::string8_t;
using namespace qor::text;

bool same_units(const string16_t& a, const char16_t* b, uint32_t count) {
  return a.size() == count && (count == 0 || std::memcmp(a.data(), b, count * sizeof(char16_t)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0x10000) return 0;
  // The first byte picks the locale and the capacity of a fixed buffer; the rest is the text.
  const bool utf8_locale = (data[0] & 1) == 0;
  if (std::setlocale(LC_ALL, utf8_locale ? "C.UTF-8" : "C") == nullptr) std::abort();
  const char* const first = reinterpret_cast<const char*>(data + 1);
  const char* const last = reinterpret_cast<const char*>(data + size);

  string16_t units(u"previous");
  const qor::result_t result = multibyte_to_utf16(first, last, units);
  if (result != 0 && result != qor::results::invalid_argument) std::abort();
  if (result != 0 && units != string16_t(u"previous")) std::abort();

  qor::detail::small_u16string_t small;
  if (multibyte_to_utf16(first, last, small) != result) std::abort();
  if (result == 0 && !same_units(units, small.data(), static_cast<uint32_t>(small.size()))) std::abort();

  std::vector<char16_t> storage(data[0] >> 1);
  utf16_buffer_t buffer{storage.data(), static_cast<uint32_t>(storage.size())};
  const qor::result_t fixed = multibyte_to_utf16(first, last, buffer);
  if (result != 0) {
    if (fixed != result) std::abort();
  } else if (units.size() > buffer.capacity) {
    if (fixed != qor::results::out_of_memory) std::abort();
  } else if (fixed != 0 || !same_units(units, buffer.data, buffer.size)) {
    std::abort();
  }

  if (result == 0) {
    string8_t back;
    if (to_narrow_locale(units.data(), units.size(), back) != 0) std::abort();
    if (back != string8_t(first, static_cast<size_t>(last - first))) std::abort();
  }

  const std::string terminated(first, last);
  const char* const end_of_text = terminated.c_str() + std::strlen(terminated.c_str());
  string16_t prefix;
  const qor::result_t prefix_result = multibyte_to_utf16(terminated.c_str(), end_of_text, prefix);
  try {
    if (from_multibyte(terminated.c_str()) != prefix || prefix_result != 0) std::abort();
  } catch (const std::bad_cast&) {
    if (prefix_result == 0) std::abort();
  }
  return 0;
}
