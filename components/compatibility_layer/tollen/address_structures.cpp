#include <cstdio>

#include "components/compatibility_layer/tollen/catalogue.h"

namespace {

constexpr uint32_t ipv4_version = 4;
// The notification events on which the zone text is rewritten from the numeric scope.
constexpr uint32_t zone_event = 3;
constexpr uint32_t zone_completed_event = 7;

}  // namespace

cStructA100::cStructA100() { m_zone.assign("", tollen::code_pages::narrow_text); }

void cStructA100::Notify(void*, uint32_t event) {
  if (event == zone_event) WriteScopeAsZone();
}

void cStructA100::NotifyCompleted(void*, uint32_t event) {
  if (event == zone_completed_event) WriteScopeAsZone();
}

void cStructA100::WriteScopeAsZone() {
  char text[16];
  std::snprintf(text, sizeof text, "%u", m_scope);
  m_zone.assign(text, tollen::code_pages::narrow_text);
}

cIpAddressStruct::cIpAddressStruct(uint32_t ipv4) : m_version(ipv4_version), m_ipv4(ipv4) {}
