/*
 * Parses a leading decimal number from a UTF-16 range into 32 bits without throwing. Scan skips
 * blanks, takes at most one sign and accumulates digits. It clamps the magnitude just past the
 * caller's limit, so each reader can tell an overflow from a value that fits.
 */
#include "converters/decimal_text.h"

namespace dremo_settings_compatibility::orvo {

namespace {

bool IsBlank(char16_t c) noexcept { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

struct Scanned {
  bool negative;
  // The magnitude, held at `limit` + 1 once it passes `limit`.
  uint64_t magnitude;
};

Scanned Scan(const char16_t* text, const char16_t* end, uint64_t limit) noexcept {
  while (text != end && IsBlank(*text)) ++text;
  bool negative = false;
  if (text != end && (*text == u'+' || *text == u'-')) negative = *text++ == u'-';
  uint64_t magnitude = 0;
  // The loop stops once the magnitude passes the limit, so with these limits the next multiply by
  // 10 stays well inside 64 bits.
  for (; text != end && IsDigit(*text) && magnitude <= limit; ++text) {
    magnitude = magnitude * 10 + static_cast<uint32_t>(*text - u'0');
  }
  return {negative, magnitude > limit ? limit + 1 : magnitude};
}

}  // namespace

uint32_t ReadUnsigned32(const char16_t* text, const char16_t* end) noexcept {
  const Scanned scanned = Scan(text, end, UINT32_MAX);
  if (scanned.magnitude > UINT32_MAX) return UINT32_MAX;
  const auto word = static_cast<uint32_t>(scanned.magnitude);
  // "-5" gives 0xFFFFFFFB.
  return scanned.negative ? 0u - word : word;
}

int32_t ReadSigned32(const char16_t* text, const char16_t* end) noexcept {
  // The magnitude of INT32_MIN is one more than INT32_MAX's.
  const Scanned scanned = Scan(text, end, static_cast<uint64_t>(INT32_MAX) + 1);
  if (scanned.negative) {
    // "-2147483648" has magnitude 2147483648 and gives INT32_MIN; any smaller magnitude fits
    // int32_t before it is negated.
    return scanned.magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MIN : -static_cast<int32_t>(scanned.magnitude);
  }
  return scanned.magnitude > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(scanned.magnitude);
}

}  // namespace dremo_settings_compatibility::orvo
