#pragma once

// The product's IP address structures and the compatibility addresses. An IPv6 address keeps
// its zone text; its numeric scope is neither read nor written.
#include "components/compatibility_layer/tollen/catalogue.h"
#include "schema/structures.h"

namespace tq_qor {

// A version other than 0, 4 or 6 throws qor::CheckFailedException (common_conversion, line 64)
// with " - " version "!".
dremo_settings_compatibility::orvo::IpAddress ToQorIpAddress(const cIpAddressStruct& address);
// A count other than 0, 4 or 16 octets throws qor::CheckFailedException (common_conversion,
// line 90) with " Unexpected number of octets : " count "!".
cIpAddressStruct ToTollenIpAddress(const dremo_settings_compatibility::orvo::IpAddress& address);

dremo_settings_compatibility::orvo::IpAddressWithMask ToQorIpAddressWithMask(const cIpAddressWithMaskStruct& address);
cIpAddressWithMaskStruct ToTollenIpAddressWithMask(const dremo_settings_compatibility::orvo::IpAddressWithMask& address);

}  // namespace tq_qor
