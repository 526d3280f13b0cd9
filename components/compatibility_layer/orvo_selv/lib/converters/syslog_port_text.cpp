/*
 * Turns syslog port texts into 16-bit ports and turns ports back into decimal text.
 */
#include "converters/syslog_port_text.h"

#include <iterator>
#include <limits>

namespace dremo_settings_compatibility::orvo {

std::optional<uint16_t> SyslogPortFromText(std::u16string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  if (text.empty()) return default_syslog_port;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return default_syslog_port;
  }
  // Every digit is checked before the value, so a long number is still a number.
  uint32_t value = 0;
  for (const char16_t c : text) {
    const uint32_t digit = static_cast<uint32_t>(c - u'0');
    // Refuses before multiplying, so the value never goes past 65535. With value 6553, digit 6
    // fails because (65535 - 6) / 10 = 6552, while digit 5 passes and gives 65535.
    if (value > (std::numeric_limits<uint16_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // A minus sign is accepted only on zero, so "-0" reads as port 0.
  if (negative && value != 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

qor::string16_t SyslogPortToText(uint16_t port) {
  // Five digits are enough for 65535. The digits fill from the end, and the do loop still writes
  // "0" for port 0.
  char16_t digits[5];
  char16_t* start = std::end(digits);
  do {
    *--start = static_cast<char16_t>(u'0' + port % 10);
    port = static_cast<uint16_t>(port / 10);
  } while (port != 0);
  return qor::string16_t(start, std::end(digits));
}

}  // namespace dremo_settings_compatibility::orvo
