/*
 * Implements the SID calls on the binary layout: an 8-byte header holding revision, sub-authority
 * count and a 6-byte authority, followed by 4-byte sub-authorities. IsValidSid, GetLengthSid and
 * CopySid check, size and copy that block. ConvertSidToStringSidW renders it as
 * S-1-authority-sub-authorities, and ConvertStringSidToSidW parses that form back with
 * parse_number. Both conversions allocate their results with LocalAlloc.
 */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "internal/call_controls.h"
#include "internal/memory_failure.h"

namespace {

using hostenv::win32::detail::answer_memory_failure;
using hostenv::win32::detail::enter_call;

constexpr DWORD sid_header_bytes = 8;

// For example, two sub-authorities give 8 + 8 = 16 bytes.
DWORD sid_bytes(BYTE subAuthorities) { return sid_header_bytes + 4u * subAuthorities; }

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool valid(const SID* sid) {
  return sid != nullptr && sid->Revision == SID_REVISION && sid->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

// Reads decimal digits up to `limit`, or "0x" and hexadecimal digits when `hex_allowed`;
// false when there is no digit or the value exceeds the limit.
bool parse_number(const char16_t*& p, uint64_t limit, bool hex_allowed, uint64_t& value) {
  // The limit is checked after each digit, so the value never exceeds it before the next multiply
  // and cannot wrap for the limits used here. With limit 255, the string 256 fails at its third
  // digit. A 0x prefix with no hex digit after it returns false, because start lies past the
  // prefix.
  unsigned base = 10;
  if (hex_allowed && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    base = 16;
    p += 2;
  }
  value = 0;
  const char16_t* const start = p;
  for (;; ++p) {
    unsigned digit;
    if (*p >= u'0' && *p <= u'9') {
      digit = *p - u'0';
    } else if (base == 16 && *p >= u'a' && *p <= u'f') {
      digit = *p - u'a' + 10;
    } else if (base == 16 && *p >= u'A' && *p <= u'F') {
      digit = *p - u'A' + 10;
    } else {
      break;
    }
    value = value * base + digit;
    if (value > limit) return false;
  }
  return p != start;
}

void append_decimal(std::u16string& text, uint64_t value) {
  const std::string digits = std::to_string(value);
  text.append(digits.begin(), digits.end());
}

}  // namespace

extern "C" {

BOOL WINAPI IsValidSid(PSID sid) { return valid(static_cast<const SID*>(sid)) ? TRUE : FALSE; }

// Reads the count without validating the SID.
DWORD WINAPI GetLengthSid(PSID sid) { return sid_bytes(static_cast<const SID*>(sid)->SubAuthorityCount); }

BOOL WINAPI CopySid(DWORD destinationLength, PSID destination, PSID source) {
  if (const auto injected = enter_call("CopySid")) return fail(*injected);
  const auto* sid = static_cast<const SID*>(source);
  if (!valid(sid)) return fail(ERROR_INVALID_SID);
  const DWORD length = sid_bytes(sid->SubAuthorityCount);
  if (destination == nullptr || destinationLength < length) return fail(ERROR_INSUFFICIENT_BUFFER);
  // memmove, so the copy is correct even when source and destination overlap.
  std::memmove(destination, source, length);
  return TRUE;
}

BOOL WINAPI ConvertSidToStringSidW(PSID sid, LPWSTR* text) {
  if (const auto injected = enter_call("ConvertSidToStringSidW")) return fail(*injected);
  return answer_memory_failure<BOOL>(FALSE, [&]() -> BOOL {
    if (sid == nullptr || text == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const auto* source = static_cast<const SID*>(sid);
    if (!valid(source)) return fail(ERROR_INVALID_SID);

    std::u16string form = u"S-1-";
    const BYTE* authority = source->IdentifierAuthority.Value;
    // An authority whose two top bytes are zero is written in decimal; any other is written as 0x
    // and twelve hex digits. Bytes 0,0,0,0,0,5 with sub-authorities 21 and 1000 give
    // S-1-5-21-1000.
    if (authority[0] == 0 && authority[1] == 0) {
      append_decimal(form, uint64_t{authority[2]} << 24 | uint64_t{authority[3]} << 16 | uint64_t{authority[4]} << 8 |
                               authority[5]);
    } else {
      static constexpr char16_t hex[] = u"0123456789ABCDEF";
      form += u"0x";
      for (int i = 0; i < 6; ++i) {
        form += hex[authority[i] >> 4];
        form += hex[authority[i] & 0xF];
      }
    }
    const BYTE* subAuthorities = reinterpret_cast<const BYTE*>(source) + sid_header_bytes;
    for (BYTE i = 0; i < source->SubAuthorityCount; ++i) {
      DWORD value;
      // Read with memcpy in host byte order, so no aligned access is assumed.
      std::memcpy(&value, subAuthorities + 4u * i, sizeof value);
      form += u'-';
      append_decimal(form, value);
    }

    // Returned in LocalAlloc memory, which the caller releases with LocalFree.
    auto* block = static_cast<char16_t*>(LocalAlloc(LMEM_FIXED, (form.size() + 1) * sizeof(char16_t)));
    if (block == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(block, form.c_str(), (form.size() + 1) * sizeof(char16_t));
    *text = block;
    return TRUE;
  });
}

BOOL WINAPI ConvertStringSidToSidW(LPCWSTR text, PSID* sid) {
  if (const auto injected = enter_call("ConvertStringSidToSidW")) return fail(*injected);
  if (text == nullptr || sid == nullptr) return fail(ERROR_INVALID_PARAMETER);

  const char16_t* p = text;
  // Accepts only an upper- or lower-case S followed by a dash.
  if ((p[0] != u'S' && p[0] != u's') || p[1] != u'-') return fail(ERROR_INVALID_SID);
  p += 2;
  uint64_t revision = 0;
  uint64_t authority = 0;
  // The revision must be decimal and equal SID_REVISION. The authority may be decimal or 0x hex,
  // up to 48 bits.
  if (!parse_number(p, UINT8_MAX, false, revision) || revision != SID_REVISION || *p++ != u'-' ||
      !parse_number(p, 0xFFFFFFFFFFFFull, true, authority))
    return fail(ERROR_INVALID_SID);
  DWORD subAuthorities[SID_MAX_SUB_AUTHORITIES];
  BYTE count = 0;
  while (*p == u'-') {
    ++p;
    uint64_t value = 0;
    // At most SID_MAX_SUB_AUTHORITIES sub-authorities are accepted, each decimal up to UINT32_MAX.
    // A dash with no digits after it fails.
    if (count == SID_MAX_SUB_AUTHORITIES || !parse_number(p, UINT32_MAX, false, value))
      return fail(ERROR_INVALID_SID);
    subAuthorities[count++] = static_cast<DWORD>(value);
  }
  // Any trailing character rejects the string. S-1-5 with no sub-authorities is valid and yields
  // an 8-byte SID.
  if (*p != u'\0') return fail(ERROR_INVALID_SID);

  // LPTR zero-fills the block before the fields are written.
  auto* created = static_cast<SID*>(LocalAlloc(LPTR, sid_bytes(count)));
  if (created == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
  created->Revision = SID_REVISION;
  created->SubAuthorityCount = count;
  // Stores the authority most significant byte first, in the order the string reads.
  for (int i = 0; i < 6; ++i) created->IdentifierAuthority.Value[i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
  std::memcpy(reinterpret_cast<BYTE*>(created) + sid_header_bytes, subAuthorities, 4u * count);
  *sid = created;
  return TRUE;
}

}  // extern "C"
