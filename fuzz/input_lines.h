#pragma once

// Splits a fuzz input into lines of UTF-16 text, so that seeds for targets that take several
// texts stay readable.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qor/text/conversion.h"
#include "qor/types/string.h"

namespace fuzz_input {

// A line as UTF-8 when it is UTF-8, else one unit per byte.
inline qor::string16_t text_of(std::string_view line) {
  qor::string16_t text;
  if (qor::text::Utf8ToUtf16(line.data(), static_cast<uint32_t>(line.size()), text) == 0) return text;
  text.clear();
  for (const char byte : line) text.push_back(static_cast<uint8_t>(byte));
  return text;
}

// The lines separated by "\n", as many as there are.
inline std::vector<std::string_view> lines_of(const uint8_t* data, size_t size) {
  std::vector<std::string_view> lines;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (;;) {
    const size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// "NAME=VALUE" split at the first "="; false without one.
inline bool split_pair(std::string_view line, std::string_view& name, std::string_view& value) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  name = line.substr(0, equals);
  value = line.substr(equals + 1);
  return true;
}

}  // namespace fuzz_input
