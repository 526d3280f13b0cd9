// Host addresses of trusted applications, kept by the product as texts: each line of the input
// (UTF-8, else one unit per byte) is read as a host address. A text gives no octets or 4 or
// 16 of them; an address written as text reads back to the same octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "converters/exclusion_conversion.h"
#include "input_lines.h"
#include "tollenhost/root_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  if (size > 0x1000) return 0;
  for (const std::string_view line : fuzz_input::lines_of(data, size)) {
    const auto address = tq_qor::ParseHostAddress(fuzz_input::text_of(line));
    const size_t octets = address.octets.size();
    if (octets == 0) continue;
    if (octets != 4 && octets != 16) std::abort();
    const qor::string16_t written = tq_qor::FormatHostAddress(address);
    if (written.empty()) std::abort();
    if (tq_qor::ParseHostAddress(written).octets != address.octets) std::abort();
  }
  return 0;
}
