#pragma once

// Addresses between the product's integers and the compatibility octets, which hold an
// address in network order: the first octet is the most significant.
#include <cstdint>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/types/vector.h"
#include "schema/structures.h"

namespace tq_qor {

struct IpV6Halves {
  uint64_t low;
  uint64_t high;
};

// Four octets of a 32-bit host-order value.
qor::blob_t IpV4ToOctets(uint32_t value);
// The value of exactly four octets; any other count throws qor::CheckFailedException
// (converter_helpers, line 26).
uint32_t OctetsToIpV4(const qor::blob_t& octets);
// Sixteen octets: the high half first, each half most significant first.
qor::blob_t IpV6ToOctets(uint64_t low, uint64_t high);
// The halves of exactly sixteen octets; any other count throws qor::CheckFailedException
// (converter_helpers, line 45).
IpV6Halves OctetsToIpV6(const qor::blob_t& octets);

}  // namespace tq_qor

namespace dremo_settings_compatibility {

// Version 0 gives no octets, 4 and 6 their address; any other version throws
// qor::CheckFailedException (converter_helpers, line 91) with "Unknown ip type = " version.
qor::blob_t IsolationAddressToOctets(const cIsolationIpAddress& address);
// 0, 4 or 16 octets; any other count throws qor::CheckFailedException (converter_helpers,
// line 106) with "Unexpected number of octets: " count "!".
cIsolationIpAddress OctetsToIsolationAddress(const qor::blob_t& octets);
// The address's octets with an empty zone; fails as IsolationAddressToOctets.
void IsolationAddressToIpAddress(const cIsolationIpAddress& address, orvo::IpAddress& target);

}  // namespace dremo_settings_compatibility
