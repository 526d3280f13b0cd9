// The syslog port texts of the application settings, which come from outside. The input is
// UTF-16 (little-endian pairs of bytes). Every text gives a port or nothing; a port written
// back as text reads as the same port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "converters/syslog_port_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dremo_settings_compatibility::orvo;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::optional<uint16_t> port = SyslogPortFromText(text);
  if (!port) return 0;
  const qor::string16_t written = SyslogPortToText(*port);
  if (SyslogPortFromText(written) != port) std::abort();
  return 0;
}
