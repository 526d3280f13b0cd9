/*
 * Tests the host's WSAStringToAddressW and WSAAddressToStringW by parsing address texts into a
 * SOCKADDR_STORAGE and writing them back. The checks cover results, last errors and the in/out
 * lengths both calls use. Parse and Write wrap the two calls, while the hostenv call controls
 * inject and count failures.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "hostenv/win32_call_controls.h"
#include "win32/winsock.h"

namespace {

struct Parsed {
  INT result;
  INT error;
  INT length;
  SOCKADDR_STORAGE address;
};

// The text is copied because the call takes a writable pointer. length goes in as the room and
// comes back as the size written or needed; the last error is read only on failure.
Parsed Parse(const char16_t* text, INT family, INT room = sizeof(SOCKADDR_STORAGE)) {
  std::u16string writable(text);
  Parsed parsed{};
  parsed.length = room;
  parsed.result = WSAStringToAddressW(writable.data(), family, nullptr,
                                      reinterpret_cast<LPSOCKADDR>(&parsed.address), &parsed.length);
  parsed.error = parsed.result == 0 ? 0 : WSAGetLastError();
  return parsed;
}

std::u16string Write(const SOCKADDR_STORAGE& address, DWORD length) {
  char16_t text[65];
  // On success room comes back counting the terminator, one more than the text.
  DWORD room = 65;
  if (WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(const_cast<SOCKADDR_STORAGE*>(&address)), length, nullptr,
                          text, &room) != 0)
    return u"<failed>";
  EXPECT_EQ(room, std::u16string(text).size() + 1);
  return text;
}

TEST(Winsock, TextsOfBothFamiliesReadAndWriteBack) {
  struct Row {
    const char16_t* text;
    INT family;
    INT error;
    const char16_t* written;
  };
  // Ports and scope ids survive the round trip, and a bracketed address without a port writes back
  // without brackets. Text of the other family, a host name, port 70000 above 65535, an unclosed
  // bracket and a family that is neither AF_INET nor AF_INET6 all fail with WSAEINVAL.
  for (const Row& row : {Row{u"192.168.1.20", AF_INET, 0, u"192.168.1.20"},
                         Row{u"10.0.0.1:8080", AF_INET, 0, u"10.0.0.1:8080"},
                         Row{u"2001:db8::1", AF_INET6, 0, u"2001:db8::1"},
                         Row{u"fe80::1%4", AF_INET6, 0, u"fe80::1%4"},
                         Row{u"[fe80::1%4]:443", AF_INET6, 0, u"[fe80::1%4]:443"},
                         Row{u"[::1]", AF_INET6, 0, u"::1"},
                         Row{u"::1", AF_INET, WSAEINVAL, nullptr},
                         Row{u"1.2.3.4", AF_INET6, WSAEINVAL, nullptr},
                         Row{u"host.example", AF_INET, WSAEINVAL, nullptr},
                         Row{u"1.2.3.4:70000", AF_INET, WSAEINVAL, nullptr},
                         Row{u"[::1", AF_INET6, WSAEINVAL, nullptr},
                         Row{u"1.2.3.4", 17, WSAEINVAL, nullptr}}) {
    SCOPED_TRACE(std::string(row.text, row.text + std::u16string(row.text).size()));
    const Parsed parsed = Parse(row.text, row.family);
    EXPECT_EQ(parsed.error, row.error);
    if (row.written == nullptr) {
      EXPECT_EQ(parsed.result, SOCKET_ERROR);
      continue;
    }
    ASSERT_EQ(parsed.result, 0);
    EXPECT_EQ(parsed.length, row.family == AF_INET ? INT{sizeof(SOCKADDR_IN)} : INT{sizeof(SOCKADDR_IN6)});
    EXPECT_EQ(Write(parsed.address, static_cast<DWORD>(parsed.length)), row.written);
  }
}

TEST(Winsock, LengthsAndInjectedFailures) {
  // Room for a SOCKADDR_IN is too little for an IPv6 address; the call fails with WSAEFAULT and
  // reports the SOCKADDR_IN6 size it needs.
  const Parsed small = Parse(u"2001:db8::1", AF_INET6, sizeof(SOCKADDR_IN));
  EXPECT_EQ(small.result, SOCKET_ERROR);
  EXPECT_EQ(small.error, WSAEFAULT);
  EXPECT_EQ(small.length, INT{sizeof(SOCKADDR_IN6)});

  const Parsed v4 = Parse(u"1.2.3.4", AF_INET);
  char16_t text[4];
  DWORD room = 4;
  EXPECT_EQ(WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(const_cast<SOCKADDR_STORAGE*>(&v4.address)),
                                sizeof(SOCKADDR_IN), nullptr, text, &room),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(room, 8u);
  room = 4;
  // An address length of 4 is shorter than a SOCKADDR_IN, which gives WSAEINVAL instead.
  EXPECT_EQ(WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(const_cast<SOCKADDR_STORAGE*>(&v4.address)), 4,
                                nullptr, text, &room),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  hostenv::win32::reset_calls();
  // As set up here only the second of the three parses fails; the count includes the failed call,
  // and the reset clears the injection for later tests.
  hostenv::win32::fail_calls("WSAStringToAddressW", WSAEINVAL, 1, 1);
  EXPECT_EQ(Parse(u"1.2.3.4", AF_INET).result, 0);
  EXPECT_EQ(Parse(u"1.2.3.4", AF_INET).error, WSAEINVAL);
  EXPECT_EQ(Parse(u"1.2.3.4", AF_INET).result, 0);
  EXPECT_EQ(hostenv::win32::call_count("WSAStringToAddressW"), 3u);
  hostenv::win32::reset_calls();
}

}  // namespace
