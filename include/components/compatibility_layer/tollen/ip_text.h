#pragma once

// The text forms of IP addresses that the product's address structures read and write. The
// texts are narrow and 0-terminated; parsing never throws and never reads past the
// terminator, formatting never writes past the buffer.
#include <cstdint>

class cStringObj;
class cIpAddressStruct;
class cStructA200;

namespace tq {

// The 32-bit host-order value of a dotted IPv4 text (parts decimal, octal with a leading 0, or
// hexadecimal with 0x; a part or value beyond 32 bits fails). With `partial`, two or three
// parts ending in a decimal part, or one decimal part, fill only the bytes they name; the
// lower bytes keep what `target` held. False leaves `target` unspecified.
bool ParseIpV4Text(const char* text, uint32_t& target, bool partial) noexcept;

// An IPv6 text with an optional dotted IPv4 tail and "%zone" (1 to 15 characters) into the
// product's layout: the address as one little-endian 128-bit number (octet k of network
// order is byte 15 - k), the zone 0-terminated (empty without one).
bool ParseIpV6Text(const char* text, uint8_t (&address)[16], char (&zone)[16]) noexcept;

// Each writes at most `size` bytes, 0 included, and answers the text's length plus one.
uint32_t FormatIpV4Text(uint32_t value, char* buffer, uint32_t size) noexcept;
// Which run of two or more zero groups an IPv6 text writes as "::".
enum class ZeroRun { first_longest, first };
// Lower-case groups, the chosen run of zero groups as "::", and a dotted tail for ISATAP,
// IPv4-mapped and IPv4-compatible addresses.
uint32_t FormatIpV6Text(const uint8_t (&address)[16], char* buffer, uint32_t size,
                        ZeroRun compressed = ZeroRun::first_longest) noexcept;

// A product string's text as an address (and prefix): the target is assigned only when the
// text is one; false otherwise, the target untouched.
bool ParseIpAddress(const cStringObj& text, cIpAddressStruct& target);
bool ParseIpAddressWithMask(const cStringObj& text, cStructA200& target);
// The address text without mask.
void IpAddressToString(const cIpAddressStruct& address, cStringObj& text);

}  // namespace tq
