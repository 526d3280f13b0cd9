/*
 * Gives address structures their text forms and notification hooks. cIpAddressStruct holds IPv4 or
 * IPv6 by m_version and passes IPv6 to its m_ipv6 member, which keeps 16 address bytes and a zone
 * text; cStructA200 adds a '/prefix' mask. Notifications either rewrite the zone from the numeric
 * scope or move a legacy address and port into lists. The tq helpers parse into a fresh object and
 * assign the target only after success.
 */
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/ip_text.h"
#include "qor/exception/exception.h"

namespace {

constexpr uint32_t ipv4_version = 4;
// The notification events on which the zone text is rewritten from the numeric scope.
constexpr uint32_t zone_event = 3;
constexpr uint32_t zone_completed_event = 7;
// The event on which a trusted-applications record moves its legacy address and port into
// its lists.
constexpr uint32_t legacy_address_event = 7;

}  // namespace

cStructA100::cStructA100() { m_zone.assign("", tollen::code_pages::narrow_text); }

// Notify rewrites the zone only on zone_event, and NotifyCompleted only on zone_completed_event.
void cStructA100::Notify(void*, uint32_t event) {
  if (event == zone_event) WriteScopeAsZone();
}

void cStructA100::NotifyCompleted(void*, uint32_t event) {
  if (event == zone_completed_event) WriteScopeAsZone();
}

// The notification cannot report a failure: an entry that finds no room is not added.
void cStruct8000::Notify(void*, uint32_t event) {
  // Other events are ignored; a zero legacy address or port is skipped, and an append that finds
  // no room adds nothing.
  if (event != legacy_address_event) return;
  if (m_legacyAddress != 0) {
    if (cIpAddressStruct* address = m_addresses.append(); address != nullptr) {
      address->m_version = ipv4_version;
      address->m_ipv4 = m_legacyAddress;
    }
  }
  if (m_legacyPort != 0) {
    if (uint16_t* port = m_ports.append(); port != nullptr) *port = m_legacyPort;
  }
}

// Neither hook clears the legacy fields, so each delivery of the event appends again.
void cStruct8000::NotifyCompleted(void* argument, uint32_t event) { Notify(argument, event); }

void cStructA100::WriteScopeAsZone() {
  char text[16];
  // A uint32_t written with %u needs at most ten digits, so the buffer always fits; scope 12 gives
  // zone "12".
  std::snprintf(text, sizeof text, "%u", m_scope);
  m_zone.assign(text, tollen::code_pages::narrow_text);
}

cIpAddressStruct::cIpAddressStruct(uint32_t ipv4) : m_version(ipv4_version), m_ipv4(ipv4) {}

namespace {

constexpr uint32_t no_version = 0;
constexpr uint32_t ipv6_version = 6;
constexpr uint32_t ipv4_mask = 32;
constexpr uint32_t ipv6_mask = 128;
// Texts are built in a buffer of this many characters.
constexpr uint32_t text_buffer = 128;

// Out of memory becomes std::bad_alloc; any other failure becomes a qor::ResultCodeException with
// its code.
void AssignText(cStringObj& target, const char* text) {
  const qor::result_t assigned = target.assign(text, tollen::code_pages::narrow_text);
  if (assigned == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(assigned)) throw qor::ResultCodeException(assigned);
}

}  // namespace

// Parses into locals so a failed parse or zone assignment leaves address and zone unchanged.
bool cStructA100::FromText(const char* text) {
  uint8_t address[16];
  char zone[16];
  if (!tq::ParseIpV6Text(text, address, zone)) return false;
  cStringObj zone_text;
  if (qor::failed(zone_text.assign(zone, tollen::code_pages::narrow_text))) return false;
  std::memcpy(m_address, address, sizeof address);
  m_zone = std::move(zone_text);
  return true;
}

uint32_t cStructA100::ToText(char* buffer, uint32_t size) const {
  uint8_t address[16];
  std::memcpy(address, m_address, sizeof address);
  char text[text_buffer];
  uint32_t length = tq::FormatIpV6Text(address, text, sizeof text) - 1;
  const qor::string8_t zone = m_zone.ToString8();
  // The zone is appended as '%zone' only if it fits with the terminator, else it is dropped; a
  // length of 20 with zone "12" needs 23 of 128.
  if (!zone.empty() && length + 1 + zone.size() < sizeof text) {
    text[length++] = '%';
    std::memcpy(text + length, zone.data(), zone.size());
    length += zone.size();
    text[length] = '\0';
  }
  // Copies at most size-1 characters and terminates, yet answers the full length plus one: 25
  // characters into size 10 copies 9 and answers 26.
  if (size != 0) {
    const uint32_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  return length + 1;
}

bool cIpAddressStruct::FromText(const char* text) {
  uint32_t value = 0;
  if (tq::ParseIpV4Text(text, value, false)) {
    m_version = ipv4_version;
    m_ipv4 = value;
    return true;
  }
  // If IPv6 parsing fails, m_version keeps its earlier value.
  if (!m_ipv6.FromText(text)) return false;
  m_version = ipv6_version;
  return true;
}

uint32_t cIpAddressStruct::ToText(char* buffer, uint32_t size) const {
  if (m_version == ipv4_version) return tq::FormatIpV4Text(m_ipv4, buffer, size);
  if (m_version == ipv6_version) return m_ipv6.ToText(buffer, size);
  if (size != 0) buffer[0] = '\0';
  return 0;
}

bool cStructA200::FromText(const char* text) {
  const char* const slash = std::strrchr(text, '/');
  if (slash == nullptr) {
    if (!cIpAddressStruct::FromText(text)) return false;
    m_mask = static_cast<uint8_t>(m_version == ipv6_version ? ipv6_mask : ipv4_mask);
    return true;
  }
  uint32_t prefix = 0;
  const char* digit = slash + 1;
  if (*digit == '\0') return false;
  // Digits only, refused once past 128 so the sum cannot overflow: "/24" gives 24, while "/129",
  // "/" and "/2a" fail.
  for (; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return false;
    prefix = prefix * 10 + static_cast<uint32_t>(*digit - '0');
    if (prefix > ipv6_mask) return false;
  }
  const std::string address(text, slash);
  uint32_t value = 0;
  // IPv4 is tried first and then refuses a prefix above 32, so an IPv4 address with "/33" fails
  // without trying IPv6.
  if (tq::ParseIpV4Text(address.c_str(), value, true)) {
    if (prefix > ipv4_mask) return false;
    m_version = ipv4_version;
    m_ipv4 = value;
  } else if (m_ipv6.FromText(address.c_str())) {
    m_version = ipv6_version;
  } else {
    return false;
  }
  m_mask = static_cast<uint8_t>(prefix);
  return true;
}

void cStructA200::ToText(cStringObj& text) const {
  char written[text_buffer] = "";
  if (m_version != no_version) cIpAddressStruct::ToText(written, sizeof written);
  // An unset version with a nonzero mask writes only '/mask'; with a zero mask the text stays
  // empty.
  if (m_version != no_version || m_mask != 0) {
    const size_t length = std::strlen(written);
    std::snprintf(written + length, sizeof written - length, "/%u", static_cast<uint32_t>(m_mask));
  }
  AssignText(text, written);
}

namespace tq {

bool ParseIpAddress(const cStringObj& text, cIpAddressStruct& target) {
  cIpAddressStruct parsed;
  if (!parsed.FromText(text.ToString8().c_str())) return false;
  return qor::succeeded(target.AssignMembers(parsed));
}

bool ParseIpAddressWithMask(const cStringObj& text, cIpAddressWithMaskStruct& target) {
  cIpAddressWithMaskStruct parsed;
  if (!parsed.FromText(text.ToString8().c_str())) return false;
  return qor::succeeded(target.AssignMembers(parsed));
}

void IpAddressToString(const cIpAddressStruct& address, cStringObj& text) {
  char written[text_buffer];
  address.ToText(written, sizeof written);
  AssignText(text, written);
}

}  // namespace tq
