#include "qorhost/text_excerpt.h"

#include <cstdio>

namespace qorhost {

namespace {

// The length of the UTF-8 sequence that `lead` starts, 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at the start of `rest`: a whole UTF-8 sequence, or one byte.
std::size_t CharacterLength(std::string_view rest) {
  const std::size_t length = SequenceLength(static_cast<unsigned char>(rest[0]));
  if (length > rest.size()) return 1;
  for (std::size_t n = 1; n < length; ++n)
    if (!IsContinuation(static_cast<unsigned char>(rest[n]))) return 1;
  return length;
}

void AppendEscaped(std::string& out, std::string_view character, Quoting quoting) {
  const auto byte = static_cast<unsigned char>(character[0]);
  if (quoting == Quoting::json) {
    const char* shorthand = nullptr;
    switch (byte) {
      case '"': shorthand = "\\\""; break;
      case '\\': shorthand = "\\\\"; break;
      case '\b': shorthand = "\\b"; break;
      case '\f': shorthand = "\\f"; break;
      case '\n': shorthand = "\\n"; break;
      case '\r': shorthand = "\\r"; break;
      case '\t': shorthand = "\\t"; break;
      default: break;
    }
    if (shorthand != nullptr) {
      out += shorthand;
      return;
    }
  }
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[7];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
    out += escaped;
    return;
  }
  out += character;
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t limit, Quoting quoting) {
  const char* const quote = quoting == Quoting::json ? "\"" : quoting == Quoting::single ? "'" : "";
  std::string out = quote;
  const std::size_t start = out.size();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = CharacterLength(text.substr(at));
    const std::size_t before = out.size();
    AppendEscaped(out, text.substr(at, length), quoting);
    if (out.size() - start > limit) {
      out.resize(before);
      break;
    }
    at += length;
  }
  out += quote;
  if (at < text.size()) out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace qorhost
