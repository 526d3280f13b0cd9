/*
 * Converts IP addresses between integer form, big-endian octet blobs and the isolation address
 * record. IPv4 maps to four octets and IPv6 to sixteen, high half first. The isolation record is
 * read and written through its version and raw word bytes, and an empty blob stands for no
 * address. Wrong octet counts and unknown versions throw check exceptions with this file's line
 * constants.
 */
#include "components/compatibility_layer/converter_helpers.h"

#include <cstring>
#include <utility>

#include "qor/exception/exception.h"

namespace {

constexpr const char* converter_helpers_file = "converter_helpers";
constexpr int32_t ipv4_octets_line = 26;
constexpr int32_t ipv6_octets_line = 45;
constexpr int32_t isolation_version_line = 91;
constexpr int32_t isolation_octets_line = 106;
constexpr uint32_t no_address = 0;
constexpr uint32_t ipv4_version = 4;
constexpr uint32_t ipv6_version = 6;

}  // namespace

namespace tq_qor {

namespace {

void AppendBigEndian(qor::blob_t& octets, uint64_t value, uint32_t bytes) {
  // Emits the lowest bytes of value, most significant first; e.g. value 0x0102 with bytes 4 gives
  // 00 00 01 02.
  for (uint32_t i = bytes; i-- > 0;) octets.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t ReadBigEndian(const uint8_t* octets, uint32_t bytes) noexcept {
  uint64_t value = 0;
  // Inverse of AppendBigEndian: each byte shifts in below the ones read before it.
  for (uint32_t i = 0; i < bytes; ++i) value = (value << 8) | octets[i];
  return value;
}

}  // namespace

qor::blob_t IpV4ToOctets(uint32_t value) {
  qor::blob_t octets;
  octets.reserve(4);
  // Example: 0xC0A80001 becomes C0 A8 00 01.
  AppendBigEndian(octets, value, 4);
  return octets;
}

uint32_t OctetsToIpV4(const qor::blob_t& octets) {
  if (octets.size() != 4) throw qor::CheckFailedException(converter_helpers_file, ipv4_octets_line);
  return static_cast<uint32_t>(ReadBigEndian(octets.data(), 4));
}

qor::blob_t IpV6ToOctets(uint64_t low, uint64_t high) {
  qor::blob_t octets;
  octets.reserve(16);
  // The high half fills octets 0 to 7 and the low half octets 8 to 15.
  AppendBigEndian(octets, high, 8);
  AppendBigEndian(octets, low, 8);
  return octets;
}

IpV6Halves OctetsToIpV6(const qor::blob_t& octets) {
  if (octets.size() != 16) throw qor::CheckFailedException(converter_helpers_file, ipv6_octets_line);
  // Octets 8 to 15 give the low half and octets 0 to 7 the high half, undoing IpV6ToOctets.
  return {ReadBigEndian(octets.data() + 8, 8), ReadBigEndian(octets.data(), 8)};
}

}  // namespace tq_qor

namespace dremo_settings_compatibility {

namespace {

// The address bytes hold little-endian words: the IPv4 value in the first four, the IPv6
// number's low half then its high half.
template <typename T>
T WordAt(const cIsolationIpAddress& address, uint32_t offset) noexcept {
  T word{};
  std::memcpy(&word, address.m_address + offset, sizeof word);
  return word;
}

template <typename T>
void StoreWord(cIsolationIpAddress& address, uint32_t offset, T word) noexcept {
  std::memcpy(address.m_address + offset, &word, sizeof word);
}

}  // namespace

qor::blob_t IsolationAddressToOctets(const cIsolationIpAddress& address) {
  switch (address.m_version) {
    case no_address:
      // No address converts to an empty blob, which OctetsToIsolationAddress maps back to version
      // 0.
      return {};
    case ipv4_version:
      return tq_qor::IpV4ToOctets(WordAt<uint32_t>(address, 0));
    case ipv6_version:
      return tq_qor::IpV6ToOctets(WordAt<uint64_t>(address, 0), WordAt<uint64_t>(address, sizeof(uint64_t)));
    default:
      throw qor::CheckFailedException(converter_helpers_file, isolation_version_line)
          << "Unknown ip type = " << address.m_version;
  }
}

cIsolationIpAddress OctetsToIsolationAddress(const qor::blob_t& octets) {
  cIsolationIpAddress address;
  // The octet count alone picks the version: 0, 4 or 16 bytes; any other size throws.
  switch (octets.size()) {
    case 0:
      address.m_version = no_address;
      // m_address is left as the default-constructed record holds it.
      break;
    case 4:
      address.m_version = ipv4_version;
      StoreWord(address, 0, tq_qor::OctetsToIpV4(octets));
      break;
    case 16: {
      address.m_version = ipv6_version;
      const tq_qor::IpV6Halves halves = tq_qor::OctetsToIpV6(octets);
      StoreWord(address, 0, halves.low);
      StoreWord(address, sizeof(uint64_t), halves.high);
      break;
    }
    default:
      throw qor::CheckFailedException(converter_helpers_file, isolation_octets_line)
          << "Unexpected number of octets: " << octets.size() << "!";
  }
  return address;
}

void IsolationAddressToIpAddress(const cIsolationIpAddress& address, orvo::IpAddress& target) {
  // Converted first, so an unknown version throws before the target is touched; the zone is always
  // cleared.
  qor::blob_t octets = IsolationAddressToOctets(address);
  target.octets = std::move(octets);
  target.zoneIPv6.clear();
}

}  // namespace dremo_settings_compatibility
