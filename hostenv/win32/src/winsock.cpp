/*
 * Parses and formats IPv4 and IPv6 socket addresses for the two wide-text Winsock conversion
 * calls. Text is narrowed to ASCII and split into address, optional port and, for IPv6, a decimal
 * scope; the address part goes to the inet_text parsers, and formatting runs the other way. Every
 * failure sets the thread's last error, which WSAGetLastError reads back, and returns
 * SOCKET_ERROR.
 */
#include <cstring>
#include <string>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"
#include "internal/inet_text.h"
#include "windows.h"
#include "win32/winsock.h"

namespace {

using namespace hostenv::win32::detail;

INT fail(DWORD error) {
  SetLastError(error);
  return SOCKET_ERROR;
}

// ASCII only: any other unit makes the text invalid.
bool narrow(const char16_t* text, std::string& out) {
  // Appends without clearing out. A unit above 0x7F stops the copy and leaves the units appended
  // so far.
  for (; *text != u'\0'; ++text) {
    if (*text > 0x7F) return false;
    out.push_back(static_cast<char>(*text));
  }
  return true;
}

bool parse_decimal(const std::string& text, uint32_t limit, uint32_t& value) {
  // Ten digits at most fit the 64-bit accumulator (9999999999), so the limit test sees the true
  // number: "65536" against 0xFFFF fails there, while "+1" fails on its first character.
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  if (number > limit) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// Swaps the two bytes of the port: 80 (0x0050) becomes 0x5000. host_port undoes the swap.
USHORT network_port(uint32_t port) { return static_cast<USHORT>(((port & 0xFF) << 8) | (port >> 8)); }
uint32_t host_port(USHORT port) { return ((port & 0xFFu) << 8) | (port >> 8); }

bool parse_ipv4(const std::string& text, SOCKADDR_IN& out) {
  std::string address = text;
  uint32_t port = 0;
  if (const auto colon = text.find(':'); colon != std::string::npos) {
    address = text.substr(0, colon);
    if (!parse_decimal(text.substr(colon + 1), 0xFFFF, port)) return false;
  }
  out = {};
  out.sin_family = AF_INET;
  out.sin_port = network_port(port);
  return parse_ipv4_text(address, out.sin_addr.s_b);
}

bool parse_ipv6(const std::string& text, SOCKADDR_IN6& out) {
  std::string address = text;
  uint32_t port = 0;
  // A port is taken only in the bracketed form "[::1]:443", since unbracketed colons belong to the
  // address. After ']' only nothing or ':' and digits may follow, so "[::1]:" fails.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) return false;
    address = text.substr(1, close - 1);
    const std::string rest = text.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !parse_decimal(rest.substr(1), 0xFFFF, port))) return false;
  }
  uint32_t scope = 0;
  // The scope is cut off before the address is parsed: "fe80::1%3" gives scope 3.
  if (const auto percent = address.find('%'); percent != std::string::npos) {
    if (!parse_decimal(address.substr(percent + 1), 0xFFFFFFFF, scope)) return false;
    address.resize(percent);
  }
  out = {};
  out.sin6_family = AF_INET6;
  out.sin6_port = network_port(port);
  out.sin6_scope_id = scope;
  return parse_ipv6_text(address, out.sin6_addr.u_Byte);
}

template <typename Address>
INT store(const Address& parsed, LPSOCKADDR address, LPINT length) {
  const INT needed = static_cast<INT>(sizeof(Address));
  // A buffer that is too small gets the needed size written back with WSAEFAULT and nothing
  // copied, so the caller can retry with that length.
  if (*length < needed) {
    *length = needed;
    return fail(WSAEFAULT);
  }
  std::memcpy(address, &parsed, sizeof(Address));
  *length = needed;
  return 0;
}

}  // namespace

extern "C" {

INT WINAPI WSAGetLastError() { return static_cast<INT>(GetLastError()); }

INT WINAPI WSAStringToAddressW(LPWSTR text, INT family, LPWSAPROTOCOL_INFOW, LPSOCKADDR address, LPINT length) {
  if (const auto injected = enter_call("WSAStringToAddressW")) return fail(*injected);
  return answer_memory_failure<INT>(SOCKET_ERROR, [&]() -> INT {
    if (text == nullptr || address == nullptr || length == nullptr) return fail(WSAEFAULT);
    std::string narrowText;
    // Any family other than AF_INET and AF_INET6 fails with WSAEINVAL whatever the text.
    const bool ascii = narrow(text, narrowText);
    if (family == AF_INET) {
      SOCKADDR_IN parsed;
      if (!ascii || !parse_ipv4(narrowText, parsed)) return fail(WSAEINVAL);
      return store(parsed, address, length);
    }
    if (family == AF_INET6) {
      SOCKADDR_IN6 parsed;
      if (!ascii || !parse_ipv6(narrowText, parsed)) return fail(WSAEINVAL);
      return store(parsed, address, length);
    }
    return fail(WSAEINVAL);
  });
}

INT WINAPI WSAAddressToStringW(LPSOCKADDR address, DWORD addressLength, LPWSAPROTOCOL_INFOW, LPWSTR text,
                               LPDWORD textLength) {
  if (const auto injected = enter_call("WSAAddressToStringW")) return fail(*injected);
  return answer_memory_failure<INT>(SOCKET_ERROR, [&]() -> INT {
    if (address == nullptr || textLength == nullptr) return fail(WSAEFAULT);
    std::string form;
    if (address->sa_family == AF_INET) {
      if (addressLength < sizeof(SOCKADDR_IN)) return fail(WSAEINVAL);
      SOCKADDR_IN in;
      std::memcpy(&in, address, sizeof(in));
      form = format_ipv4_text(in.sin_addr.s_b);
      if (in.sin_port != 0) form += ":" + std::to_string(host_port(in.sin_port));
    } else if (address->sa_family == AF_INET6) {
      if (addressLength < sizeof(SOCKADDR_IN6)) return fail(WSAEINVAL);
      SOCKADDR_IN6 in6;
      std::memcpy(&in6, address, sizeof(in6));
      form = format_ipv6_text(in6.sin6_addr.u_Byte);
      if (in6.sin6_scope_id != 0) form += "%" + std::to_string(in6.sin6_scope_id);
      // Brackets appear only with a port and enclose the scope: fe80::1, scope 3, port 443 gives
      // "[fe80::1%3]:443".
      if (in6.sin6_port != 0) form = "[" + form + "]:" + std::to_string(host_port(in6.sin6_port));
    } else {
      return fail(WSAEINVAL);
    }
    const DWORD needed = static_cast<DWORD>(form.size() + 1);
    if (text == nullptr || *textLength < needed) {
      *textLength = needed;
      return fail(WSAEFAULT);
    }
    for (size_t i = 0; i < form.size(); ++i) text[i] = static_cast<char16_t>(form[i]);
    text[form.size()] = u'\0';
    *textLength = needed;
    return 0;
  });
}

}  // extern "C"
