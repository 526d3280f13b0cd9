// Address texts read from settings: any text either fails cleanly or parses into an address
// whose written text parses back to the same address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/compatibility_layer/tollen/ip_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  for (const bool partial : {false, true}) {
    uint32_t value = 0;
    if (!tq::ParseIpV4Text(text.c_str(), value, partial)) continue;
    char written[16];
    tq::FormatIpV4Text(value, written, sizeof written);
    uint32_t again = 0;
    if (!tq::ParseIpV4Text(written, again, false) || again != value) std::abort();
  }

  uint8_t address[16];
  char zone[16];
  if (tq::ParseIpV6Text(text.c_str(), address, zone)) {
    char written[64];
    tq::FormatIpV6Text(address, written, sizeof written);
    uint8_t again[16];
    char again_zone[16];
    if (!tq::ParseIpV6Text(written, again, again_zone) || std::memcmp(again, address, sizeof address) != 0) std::abort();
  }
  return 0;
}
