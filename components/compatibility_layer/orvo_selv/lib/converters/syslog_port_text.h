#pragma once

// The syslog server ports, which the compatibility settings hold as texts and the product as
// 16-bit numbers.
#include <cstdint>
#include <optional>
#include <string_view>

#include "qor/types/string.h"

namespace dremo_settings_compatibility::orvo {

// The port the product keeps when a text is no number.
inline constexpr uint16_t default_syslog_port = 514;

// An optional "+" or "-" followed by decimal digits only is a number; any other text (empty,
// a blank, a letter) gives default_syslog_port. A number outside 0 to 65535 gives nothing:
// storing its low 16 bits would name another port.
std::optional<uint16_t> SyslogPortFromText(std::u16string_view text) noexcept;

// The port in decimal, without sign or leading zeros.
qor::string16_t SyslogPortToText(uint16_t port);

}  // namespace dremo_settings_compatibility::orvo
