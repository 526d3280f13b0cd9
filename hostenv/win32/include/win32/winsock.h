#pragma once

// Socket address text conversion (ws2_32) for IPv4 and IPv6. The address structures keep
// Windows' layout: ports, IPv4 addresses and IPv6 bytes in network order. A failure answers
// SOCKET_ERROR with the error in WSAGetLastError.
#include "win32/types.h"

#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23
#define SOCKET_ERROR (-1)
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEAFNOSUPPORT 10047

using ADDRESS_FAMILY = USHORT;

struct SOCKADDR {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
};

struct IN_ADDR {
  BYTE s_b[4];
};

struct IN6_ADDR {
  BYTE u_Byte[16];
};

struct SOCKADDR_IN {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;
  IN_ADDR sin_addr;
  CHAR sin_zero[8];
};

struct SOCKADDR_IN6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  IN6_ADDR sin6_addr;
  ULONG sin6_scope_id;
};

// Large enough for an address of either family.
struct SOCKADDR_STORAGE {
  ADDRESS_FAMILY ss_family;
  CHAR ss_pad1[6];
  LONGLONG ss_align;
  CHAR ss_pad2[112];
};

using LPSOCKADDR = SOCKADDR*;
using LPINT = INT*;
struct WSAPROTOCOL_INFOW;
using LPWSAPROTOCOL_INFOW = WSAPROTOCOL_INFOW*;

extern "C" {
// The last error of the calling thread, as GetLastError answers it.
WINBASEAPI INT WINAPI WSAGetLastError();

// Parses "a.b.c.d" or "a.b.c.d:port" (AF_INET), or an IPv6 address with an optional "%zone"
// (a decimal scope id), bracketed with an optional ":port" after the "]" (AF_INET6). The
// length holds the room of `address` in bytes and receives the size of the family's address
// structure; too little room fails with WSAEFAULT, text that does not parse with WSAEINVAL,
// any other family with WSAEINVAL.
WINBASEAPI INT WINAPI WSAStringToAddressW(LPWSTR text, INT family, LPWSAPROTOCOL_INFOW protocol,
                                          LPSOCKADDR address, LPINT length);
// Writes the address, with ":port" when the port is not 0 (an IPv6 address then in
// brackets) and "%scope" when the scope id is not 0. `textLength` holds the room in
// characters and receives the length written with its terminator; too little room fails
// with WSAEFAULT and the needed length, an address length or family that does not fit with
// WSAEINVAL.
WINBASEAPI INT WINAPI WSAAddressToStringW(LPSOCKADDR address, DWORD addressLength, LPWSAPROTOCOL_INFOW protocol,
                                          LPWSTR text, LPDWORD textLength);
}
