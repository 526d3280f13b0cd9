/*
 * Converts IP addresses between the product's version-tagged structures and the compatibility
 * form, which is an octet blob plus the IPv6 zone text. ReadIpAddress picks its case from the
 * version word, and WriteIpAddress picks its case from the octet count. Both report failures at
 * the AddressCheckSite they are given. The four public converters call them with this file's own
 * site, reading the whole version word and taking the zone whole. The masked forms reuse the plain
 * converters and add only the mask.
 */
#include "converters/common_conversion.h"

#include <cstring>
#include <new>
#include <utility>

#include "components/compatibility_layer/converter_helpers.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"

namespace tq_qor {

namespace {

constexpr const char* common_conversion_file = "common_conversion";
constexpr int32_t unknown_version_line = 64;
constexpr int32_t unexpected_octets_line = 90;
// The site passed by every converter in this file; other callers of ReadIpAddress and
// WriteIpAddress pass their own file and positions.
constexpr AddressCheckSite common_conversion_site{common_conversion_file, unknown_version_line, unexpected_octets_line};
constexpr uint32_t no_address = 0;
constexpr uint32_t ipv4_version = 4;
constexpr uint32_t ipv6_version = 6;

// The product keeps an IPv6 address as one little-endian 128-bit number.
IpV6Halves HalvesOf(const cIpV6Address& address) noexcept {
  // low takes the leading bytes of m_address and high the bytes right after them, so the halves
  // are the lower and upper parts of the little-endian number.
  IpV6Halves halves{};
  std::memcpy(&halves.low, address.m_address, sizeof halves.low);
  std::memcpy(&halves.high, address.m_address + sizeof halves.low, sizeof halves.high);
  return halves;
}

// Inverse of HalvesOf: the low half goes first and the high half right after it.
void StoreHalves(cIpV6Address& address, const IpV6Halves& halves) noexcept {
  std::memcpy(address.m_address, &halves.low, sizeof halves.low);
  std::memcpy(address.m_address + sizeof halves.low, &halves.high, sizeof halves.high);
}

}  // namespace

void ReadIpAddress(const cIpAddressStruct& address, AddressVersionWidth width, qor::blob_t& octets,
                   qor::string16_t& zone, const AddressCheckSite& site) {
  // With the byte width, a version word of 0x00000104 reads as 4; with the word width it is an
  // unknown version and throws.
  const uint32_t version = width == AddressVersionWidth::byte ? address.m_version & 0xFFu : address.m_version;
  switch (version) {
    // No address leaves octets and zone exactly as the caller passed them in.
    case no_address:
      break;
    case ipv4_version:
      // An IPv4 address sets only the octets; the zone is left untouched.
      octets = IpV4ToOctets(address.m_ipv4);
      break;
    case ipv6_version: {
      const IpV6Halves halves = HalvesOf(address.m_ipv6);
      octets = IpV6ToOctets(halves.low, halves.high);
      ToQorString(address.m_ipv6.m_zone, zone);
      break;
    }
    default:
      throw qor::CheckFailedException(site.file, site.unknownVersionLine) << " - " << version << "!";
  }
}

void WriteIpAddress(const qor::blob_t& octets, const qor::string16_t& zone, ZoneText zoneText,
                    cIpAddressStruct& target, const AddressCheckSite& site) {
  switch (octets.size()) {
    case 0:
      target.m_version = no_address;
      break;
    case 4:
      target.m_version = ipv4_version;
      target.m_ipv4 = OctetsToIpV4(octets);
      break;
    case 16: {
      target.m_version = ipv6_version;
      StoreHalves(target.m_ipv6, OctetsToIpV6(octets));
      const qor::result_t stored = zoneText == ZoneText::whole
                                       ? ToTollenString(zone, target.m_ipv6.m_zone)
                                       : ToTollenStringUpToFirstZero(zone, target.m_ipv6.m_zone);
      // Running out of memory becomes std::bad_alloc; any other failed result is reported at the
      // site's octets position.
      if (stored == qor::results::out_of_memory) throw std::bad_alloc();
      if (qor::failed(stored)) throw qor::CheckResultFailedException(site.file, site.unexpectedOctetsLine, stored);
      break;
    }
    default:
      throw qor::CheckFailedException(site.file, site.unexpectedOctetsLine)
          << " Unexpected number of octets : " << octets.size() << "!";
  }
}

dremo_settings_compatibility::orvo::IpAddress ToQorIpAddress(const cIpAddressStruct& address) {
  dremo_settings_compatibility::orvo::IpAddress converted;
  ReadIpAddress(address, AddressVersionWidth::word, converted.octets, converted.zoneIPv6, common_conversion_site);
  return converted;
}

cIpAddressStruct ToTollenIpAddress(const dremo_settings_compatibility::orvo::IpAddress& address) {
  cIpAddressStruct converted;
  WriteIpAddress(address.octets, address.zoneIPv6, ZoneText::whole, converted, common_conversion_site);
  return converted;
}

dremo_settings_compatibility::orvo::IpAddressWithMask ToQorIpAddressWithMask(const cIpAddressWithMaskStruct& address) {
  dremo_settings_compatibility::orvo::IpAddressWithMask converted;
  // The mask structure goes where a cIpAddressStruct is expected, and the result fills only the
  // IpAddress base of converted.
  static_cast<dremo_settings_compatibility::orvo::IpAddress&>(converted) = ToQorIpAddress(address);
  converted.mask = address.m_mask;
  return converted;
}

cIpAddressWithMaskStruct ToTollenIpAddressWithMask(const dremo_settings_compatibility::orvo::IpAddressWithMask& address) {
  cIpAddressWithMaskStruct converted;
  // The plain structure is built first and its members are copied one by one into the mask
  // structure, with the zone moved rather than copied.
  cIpAddressStruct plain = ToTollenIpAddress(address);
  converted.m_version = plain.m_version;
  converted.m_ipv4 = plain.m_ipv4;
  std::memcpy(converted.m_ipv6.m_address, plain.m_ipv6.m_address, sizeof plain.m_ipv6.m_address);
  converted.m_ipv6.m_zone = std::move(plain.m_ipv6.m_zone);
  converted.m_mask = address.mask;
  return converted;
}

}  // namespace tq_qor
