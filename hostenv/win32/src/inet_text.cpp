/*
 * Wraps inet_pton and inet_ntop for IPv4 and IPv6 text. Parsing succeeds only when inet_pton
 * returns 1, and formatting answers an empty string when inet_ntop fails.
 */
#include "internal/inet_text.h"

#include <arpa/inet.h>

namespace hostenv::win32::detail {

bool parse_ipv4_text(const std::string& text, uint8_t (&address)[4]) {
  return inet_pton(AF_INET, text.c_str(), address) == 1;
}

bool parse_ipv6_text(const std::string& text, uint8_t (&address)[16]) {
  return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::string format_ipv4_text(const uint8_t (&address)[4]) {
  char buffer[INET_ADDRSTRLEN];
  // The buffer is sized to the longest text the address family can produce.
  return inet_ntop(AF_INET, address, buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

std::string format_ipv6_text(const uint8_t (&address)[16]) {
  char buffer[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, address, buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

}  // namespace hostenv::win32::detail
