/*
 * Parses and formats IPv4 and IPv6 address text. IPv4 parts may be decimal, octal (a leading 0) or
 * hexadecimal (0x), and a single undotted number gives the whole address. IPv6 parsing collects
 * groups before and after "::", an optional dotted IPv4 tail and a zone after '%'. It then lays
 * them into a 16-byte array in which network order is reversed. Formatting compresses one zero run
 * and writes a dotted tail for mapped, compatible and ISATAP forms. Deliver copies the result and
 * returns its full size so that callers can detect truncation.
 */
#include "components/compatibility_layer/tollen/ip_text.h"

#include <cstdio>
#include <cstring>

namespace tq {

namespace {

constexpr uint32_t max_zone_length = 15;
constexpr uint32_t groups = 8;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Returns -1 for any character that is not a hex digit. Callers also check the result against
// their base, so the same function serves bases 8, 10 and 16.
int HexValue(char c) noexcept {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part of an IPv4 text at `p`: its value, whether it was decimal, and the position after it.
struct V4Part {
  uint32_t value = 0;
  bool decimal = false;
};

// Digits of one base; false for none or for a value beyond 32 bits.
bool ReadDigits(const char*& p, uint32_t base, uint32_t& value) noexcept {
  const char* const start = p;
  uint64_t total = 0;
  for (;; ++p) {
    const int digit = HexValue(*p);
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    total = total * base + static_cast<uint32_t>(digit);
    if (total > UINT32_MAX) return false;
  }
  value = static_cast<uint32_t>(total);
  return p != start;
}

// Picks the base from the prefix. For example, "26" is decimal 26, "0x1A" is 26, "032" is octal
// 26, and "0" alone is 0. Only parts written without a leading 0 count as decimal.
bool ReadV4Part(const char*& p, V4Part& part) noexcept {
  if (!IsDigit(*p)) return false;
  if (*p != '0') {
    part.decimal = true;
    return ReadDigits(p, 10, part.value);
  }
  if (p[1] == 'x' || p[1] == 'X') {
    p += 2;
    return ReadDigits(p, 16, part.value);
  }
  ++p;
  part.value = 0;
  // A digit 8 or 9 after the leading 0 stops the octal digits and then fails the text.
  if (IsDigit(*p)) return ReadDigits(p, 8, part.value);
  return true;
}

// Index 0 is the low byte. Index 3 shifts by 24, so SetByte(t, 3, 192) makes 192 the first octet
// of a dotted text.
void SetByte(uint32_t& target, uint32_t index, uint32_t value) noexcept {
  const uint32_t shift = index * 8;
  target = (target & ~(0xFFu << shift)) | (value << shift);
}

// The octet k of network order lives in byte 15 - k of the product's layout.
void SetGroup(uint8_t (&address)[16], uint32_t group, uint32_t value) noexcept {
  address[15 - 2 * group] = static_cast<uint8_t>(value >> 8);
  address[14 - 2 * group] = static_cast<uint8_t>(value);
}

uint32_t Group(const uint8_t (&address)[16], uint32_t group) noexcept {
  return (uint32_t{address[15 - 2 * group]} << 8) | address[14 - 2 * group];
}

// Four decimal octets of one to three digits, each below 256, ending at the end or at "%".
bool ReadV4Tail(const char*& p, uint32_t& value) noexcept {
  value = 0;
  for (uint32_t octet = 0; octet < 4; ++octet) {
    if (octet != 0 && *p++ != '.') return false;
    uint32_t part = 0;
    uint32_t digits = 0;
    // Reading up to four digits lets "1234" be caught as too long, instead of stopping after three
    // and leaving '4' to fail as a misplaced character.
    while (IsDigit(*p) && digits < 4) {
      part = part * 10 + static_cast<uint32_t>(*p++ - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || part > 255) return false;
    value = (value << 8) | part;
  }
  // Ending at '%' lets a zone follow the dotted tail.
  return *p == '\0' || *p == '%';
}

// Writes the text into the caller's buffer as far as it fits, always 0-terminated.
uint32_t Deliver(const char* text, uint32_t length, char* buffer, uint32_t size) noexcept {
  if (size != 0) {
    const uint32_t copied = length < size ? length : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  // Returns the full length plus the terminator whatever `size` is. For example, a 15-character
  // text with size 10 copies 9 characters and returns 16, which tells the caller it needs 16.
  return length + 1;
}

}  // namespace

bool ParseIpV4Text(const char* text, uint32_t& target, bool partial) noexcept {
  if (text == nullptr) return false;
  const char* p = text;
  for (uint32_t index = 0;; ++index) {
    V4Part part;
    // A fifth part is rejected before it is read.
    if (index == 4 || !ReadV4Part(p, part)) return false;
    if (*p == '.') {
      if (part.value > 255) return false;
      SetByte(target, 3 - index, part.value);
      ++p;
      continue;
    }
    if (*p != '\0') return false;
    if (index == 3) {
      if (part.value > 255) return false;
      SetByte(target, 0, part.value);
      return true;
    }
    // With `partial`, a decimal last part fills only its own byte. For example, "10.1" sets byte 3
    // to 10 and byte 2 to 1. Without `partial`, "10.1" fails.
    if (partial && part.decimal) {
      if (part.value > 255) return false;
      SetByte(target, 3 - index, part.value);
      return true;
    }
    if (index != 0) return false;
    // A lone number is the whole 32-bit address. For example, "3232235777" gives 0xC0A80101, which
    // is 192.168.1.1.
    target = part.value;
    return true;
  }
}

bool ParseIpV6Text(const char* text, uint8_t (&address)[16], char (&zone)[16]) noexcept {
  if (text == nullptr) return false;
  uint32_t before[groups] = {};
  uint32_t after[groups] = {};
  uint32_t count_before = 0;
  uint32_t count_after = 0;
  bool compressed = false;
  uint32_t tail = 0;
  bool has_tail = false;
  const char* p = text;
  // A leading ':' is only valid as the start of "::".
  if (p[0] == ':') {
    if (p[1] != ':') return false;
    compressed = true;
    p += 2;
  }
  while (*p != '\0' && *p != '%') {
    const char* end = p;
    while (*end != '\0' && *end != ':' && *end != '%' && *end != '.') ++end;
    if (*end == '.') {
      // A dotted tail ends the address, after six groups or after "::" and at most five.
      const uint32_t counted = count_before + count_after;
      if (compressed ? counted > 5 : counted != 6) return false;
      if (!ReadV4Tail(p, tail)) return false;
      has_tail = true;
      break;
    }
    const uint32_t digits = static_cast<uint32_t>(end - p);
    // Rejects an empty group (as in ":::"), a group of more than four hex digits, and a ninth
    // group.
    if (digits == 0 || digits > 4 || count_before + count_after == groups) return false;
    uint32_t value = 0;
    for (; p != end; ++p) {
      const int digit = HexValue(*p);
      if (digit < 0) return false;
      value = (value << 4) | static_cast<uint32_t>(digit);
    }
    if (compressed) {
      after[count_after++] = value;
    } else {
      before[count_before++] = value;
    }
    // The loop ends here at '\0' or '%'. A '.' never reaches this point, because the dotted tail
    // is handled above.
    if (*p != ':') break;
    if (p[1] == ':') {
      if (compressed) return false;
      compressed = true;
      p += 2;
    } else {
      ++p;
      // A single trailing ':' with nothing after it is invalid, as in "1::2:".
      if (*p == '\0' || *p == '%') return false;
    }
  }
  const uint32_t used = count_before + count_after + (has_tail ? 2 : 0);
  // With "::", at least one group must be left for the compression, so at most 7 may be used.
  // Without it, exactly 8 are needed. The dotted tail counts as 2.
  if (compressed ? used > groups - 1 : used != groups) return false;

  uint32_t zone_length = 0;
  if (*p == '%') {
    // `p` moves past the '%'. A zone of 1 to 15 characters fits `zone` together with its
    // terminator.
    zone_length = static_cast<uint32_t>(std::strlen(++p));
    if (zone_length == 0 || zone_length > max_zone_length) return false;
  } else if (*p != '\0') {
    return false;
  }

  std::memset(address, 0, sizeof address);
  for (uint32_t i = 0; i < count_before; ++i) SetGroup(address, i, before[i]);
  const uint32_t tail_groups = has_tail ? 2 : 0;
  const uint32_t first_after = groups - tail_groups - count_after;
  for (uint32_t i = 0; i < count_after; ++i) SetGroup(address, first_after + i, after[i]);
  if (has_tail) {
    SetGroup(address, 6, tail >> 16);
    SetGroup(address, 7, tail & 0xFFFF);
  }
  // Without a zone, the length is 0 and only the terminator is written.
  std::memcpy(zone, p, zone_length);
  zone[zone_length] = '\0';
  return true;
}

uint32_t FormatIpV4Text(uint32_t value, char* buffer, uint32_t size) noexcept {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF,
                                   (value >> 8) & 0xFF, value & 0xFF);
  return Deliver(text, static_cast<uint32_t>(length), buffer, size);
}

uint32_t FormatIpV6Text(const uint8_t (&address)[16], char* buffer, uint32_t size, ZeroRun compressed) noexcept {
  uint32_t g[groups];
  for (uint32_t i = 0; i < groups; ++i) g[i] = Group(address, i);
  const uint32_t low32 = (g[6] << 16) | g[7];
  const bool isatap = g[4] == 0 && g[5] == 0x5efe;
  const bool mapped = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff;
  const bool compatible = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0 && low32 >= 0x10000;
  const bool dotted = isatap || mapped || compatible;
  // In dotted form only the first six groups are written in hex, and the last two become the IPv4
  // tail.
  const uint32_t head = dotted ? 6 : groups;

  // The first (longest) run of two or more zero groups among the head's.
  uint32_t run_start = head;
  // Starting at 1 means only runs of two or more zero groups are ever compressed.
  uint32_t run_length = 1;
  for (uint32_t i = 0; i < head;) {
    uint32_t j = i;
    while (j < head && g[j] == 0) ++j;
    // ZeroRun::first keeps the first run of two or more, while first_longest moves to any strictly
    // longer later run. For 1:0:0:2:0:0:0:3, first gives "1::2:0:0:0:3" and first_longest gives
    // "1:0:0:2::3".
    if (j - i > run_length && (compressed == ZeroRun::first_longest || run_start == head)) {
      run_start = i;
      run_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }

  // The longest result, 39 characters in hex or 45 with a dotted tail, fits with its terminator.
  char text[64];
  uint32_t length = 0;
  const auto put = [&](const char* piece) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(piece));
    std::memcpy(text + length, piece, n);
    length += n;
  };
  for (uint32_t i = 0; i < head;) {
    if (i == run_start) {
      put("::");
      i += run_length;
      continue;
    }
    // No ':' is added at the start or right after "::", which already supplies one.
    if (i != 0 && i != run_start + run_length) put(":");
    char group[8];
    std::snprintf(group, sizeof group, "%x", g[i]);
    put(group);
    ++i;
  }
  if (dotted) {
    if (!(run_start + run_length == head && run_start != head)) put(":");
    char tail[16];
    std::snprintf(tail, sizeof tail, "%u.%u.%u.%u", low32 >> 24, (low32 >> 16) & 0xFF, (low32 >> 8) & 0xFF,
                  low32 & 0xFF);
    put(tail);
  }
  text[length] = '\0';
  return Deliver(text, length, buffer, size);
}

}  // namespace tq
