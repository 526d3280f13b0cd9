#pragma once

// Security identifiers (advapi32) and the local memory that their text conversions hand
// out (kernel32). A binary identifier is a revision byte (1), a sub-authority count (at most
// 15), a six-byte identifier authority (most significant byte first) and that many 32-bit
// sub-authorities.
#include "win32/types.h"

#define ERROR_INVALID_SID 1337u
#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

using HLOCAL = void*;
using PSID = void*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};

struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};

extern "C" {
// Memory of the process heap; LocalFree answers null on success, the block on failure.
WINBASEAPI HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HLOCAL WINAPI LocalFree(HLOCAL block);

// Revision 1 and at most 15 sub-authorities.
WINBASEAPI BOOL WINAPI IsValidSid(PSID sid);
// 8 + 4 x the sub-authority count; the identifier is not checked.
WINBASEAPI DWORD WINAPI GetLengthSid(PSID sid);
// ERROR_INVALID_SID for an invalid source, ERROR_INSUFFICIENT_BUFFER when it does not fit.
WINBASEAPI BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source);
// "S-1-<authority>-<sub-authority>..." into a new LocalAlloc block: the authority in decimal
// below 2^32, else "0x" and twelve upper-case hexadecimal digits. ERROR_INVALID_SID for an
// invalid identifier, ERROR_INVALID_PARAMETER for a null argument.
WINBASEAPI BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* text);
// The text form above ("s" in either case, the authority in decimal or "0x" hexadecimal, at
// most 48 bits; sub-authorities in decimal, 32 bits each) into a new LocalAlloc block.
// ERROR_INVALID_SID for any other text, ERROR_INVALID_PARAMETER for a null argument.
WINBASEAPI BOOL WINAPI ConvertStringSidToSidW(LPCWSTR text, PSID* sid);
}
