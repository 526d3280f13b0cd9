#pragma once

// The C library's address text conversion, kept apart from the Win32 declarations whose
// family numbers differ from the C library's.
#include <cstdint>
#include <optional>
#include <string>

namespace hostenv::win32::detail {

// Strict dotted-decimal IPv4 and RFC 4291 IPv6 text, bytes in network order.
bool parse_ipv4_text(const std::string& text, uint8_t (&address)[4]);
bool parse_ipv6_text(const std::string& text, uint8_t (&address)[16]);
std::string format_ipv4_text(const uint8_t (&address)[4]);
std::string format_ipv6_text(const uint8_t (&address)[16]);

}  // namespace hostenv::win32::detail
