#include "components/compatibility_layer/converter_helpers.h"

#include "qor/exception/exception.h"

namespace tq_qor {

namespace {

constexpr const char* converter_helpers_file = "converter_helpers";
constexpr int32_t ipv4_octets_line = 26;
constexpr int32_t ipv6_octets_line = 45;

void AppendBigEndian(qor::blob_t& octets, uint64_t value, uint32_t bytes) {
  for (uint32_t i = bytes; i-- > 0;) octets.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t ReadBigEndian(const uint8_t* octets, uint32_t bytes) noexcept {
  uint64_t value = 0;
  for (uint32_t i = 0; i < bytes; ++i) value = (value << 8) | octets[i];
  return value;
}

}  // namespace

qor::blob_t IpV4ToOctets(uint32_t value) {
  qor::blob_t octets;
  octets.reserve(4);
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
  AppendBigEndian(octets, high, 8);
  AppendBigEndian(octets, low, 8);
  return octets;
}

IpV6Halves OctetsToIpV6(const qor::blob_t& octets) {
  if (octets.size() != 16) throw qor::CheckFailedException(converter_helpers_file, ipv6_octets_line);
  return {ReadBigEndian(octets.data() + 8, 8), ReadBigEndian(octets.data(), 8)};
}

}  // namespace tq_qor
