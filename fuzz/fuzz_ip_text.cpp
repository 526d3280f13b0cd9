// Address texts read from settings: any text either fails cleanly or parses into an address
// whose written text parses back to the same address. A firewall address keeps a text that is
// no address as its host name, unchanged, and writes a text for whatever it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/ip_text.h"
#include "tollenhost/root_object.h"

namespace {

constexpr uint32_t host_name_kind = 0;

void check_firewall_address(const std::string& text) {
  std::u16string units;
  for (const char c : text) units.push_back(static_cast<unsigned char>(c));
  const cStringObj source(units.c_str());
  cFwAddress address;
  address.FromText(source);
  // An empty text is an empty single address.
  if (source.empty()) return;
  if (address.GetKind() == host_name_kind && address.m_hostName.ToString16() != source.ToString16()) std::abort();
  cStringObj written;
  address.ToText(written);
  if (written.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tollenhost::RootObject root;
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_firewall_address(text);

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
