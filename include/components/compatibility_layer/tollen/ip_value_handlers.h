#pragma once

// The value-type handlers of the three IP address values that product structures may hold:
// an IPv4 address, an IPv6 address and an address of either family. Each writes and reads
// its value in a binary form and, as the string member "value" of the serializer's current
// record, in a text form. Nothing throws and nothing is traced.
#include <cstdint>

#include "qor/tollen/value_handlers.h"

namespace tq {

// The IPv4 value is the address in host order (a.b.c.d is a << 24 | b << 16 | c << 8 | d);
// the IPv6 value is one little-endian 128-bit number in four words.
struct IpV6Value {
  uint32_t words[4];
};
struct IpValue {
  uint32_t words[4];
  // 0 no address, 4 IPv4 (in the first word), 6 IPv6.
  uint32_t kind;
  uint32_t reserved;
};

extern const tollen::ValueHandlerTable ipv4_value_handlers;
extern const tollen::ValueHandlerTable ipv6_value_handlers;
extern const tollen::ValueHandlerTable ip_value_handlers;

// The text forms that the handlers read and write, for callers that hold the text itself.
// Parsing answers 0 or 0x8000004B.
int32_t ParseIpValueText(const char* text, IpValue& value) noexcept;
int32_t ParseIpV4ValueText(const char* text, uint32_t& value) noexcept;
int32_t ParseIpV6ValueText(const char* text, IpV6Value& value) noexcept;
// Writes at most `size` bytes, 0 included, and answers the text's length plus one.
uint32_t FormatIpValueText(const IpValue& value, char* buffer, uint32_t size) noexcept;

}  // namespace tq
