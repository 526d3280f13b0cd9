#pragma once

// The product's IP address structures and the compatibility addresses. An IPv6 address keeps
// its zone text; its numeric scope is neither read nor written.
#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "schema/structures.h"

namespace tq_qor {

// Where an address conversion reports its failures: the source and the lines of an unknown
// version and of an unexpected number of octets.
struct AddressCheckSite {
  const char* file;
  int32_t unknownVersionLine;
  int32_t unexpectedOctetsLine;
};

// How much of the version word a reader takes: the settings hold the version in all 32 bits,
// the firewall statistics only in the low byte.
enum class AddressVersionWidth { word, byte };

// How much of a zone text a writer takes: a value being applied is taken whole, and a zone
// with text after a zero unit is refused; statistics come from fixed-size buffers and run up
// to their first zero unit.
enum class ZoneText { whole, upToFirstZero };

// The address's octets (none, 4 or 16) and, for IPv6, its zone. A version other than 0, 4 or
// 6 throws qor::CheckFailedException at the site with " - " version "!".
void ReadIpAddress(const cIpAddressStruct& address, AddressVersionWidth width, qor::blob_t& octets,
                   qor::string16_t& zone, const AddressCheckSite& site);
// Version, number and zone of `target` from 0, 4 or 16 octets; any other count throws
// qor::CheckFailedException at the site with " Unexpected number of octets : " count "!", and
// a zone that the product's string refuses qor::CheckResultFailedException at the same line.
void WriteIpAddress(const qor::blob_t& octets, const qor::string16_t& zone, ZoneText zoneText,
                    cIpAddressStruct& target, const AddressCheckSite& site);

// A version other than 0, 4 or 6 throws qor::CheckFailedException (common_conversion, line 64)
// with " - " version "!".
dremo_settings_compatibility::orvo::IpAddress ToQorIpAddress(const cIpAddressStruct& address);
// A count other than 0, 4 or 16 octets throws qor::CheckFailedException (common_conversion,
// line 90) with " Unexpected number of octets : " count "!".
cIpAddressStruct ToTollenIpAddress(const dremo_settings_compatibility::orvo::IpAddress& address);

dremo_settings_compatibility::orvo::IpAddressWithMask ToQorIpAddressWithMask(const cIpAddressWithMaskStruct& address);
cIpAddressWithMaskStruct ToTollenIpAddressWithMask(const dremo_settings_compatibility::orvo::IpAddressWithMask& address);

}  // namespace tq_qor
