#include "qorhost/text_excerpt.h"

#include <cstdio>

namespace qorhost {

namespace {

// One character of the text: a well-formed UTF-8 sequence, or a single byte that starts none.
struct Character {
  std::size_t length;
  bool utf8;
  char32_t code_point;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at the start of `rest`. Overlong forms, encoded surrogates and values past
// U+10FFFF are no UTF-8: their lead byte stands alone.
Character CharacterAt(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  const Character lone_byte{1, false, lead};
  if (lead < 0x80) return {1, true, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
    smallest = 0x10000;
  } else {
    return lone_byte;
  }
  if (length > rest.size()) return lone_byte;
  for (std::size_t n = 1; n < length; ++n) {
    const auto byte = static_cast<unsigned char>(rest[n]);
    if (!IsContinuation(byte)) return lone_byte;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return lone_byte;
  return {length, true, code_point};
}

// Characters that would break the line or reorder what a terminal shows of it: the control
// characters (C0, DEL and C1, U+0085 among them), the line and paragraph separators, and the
// bidirectional embeddings, overrides and isolates.
bool ShowsAsEscape(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029 || (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

void AppendEscaped(std::string& out, std::string_view bytes, const Character& character, Quoting quoting) {
  if (!character.utf8) {
    char escaped[5];
    const auto byte = static_cast<unsigned char>(character.code_point);
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
    out += escaped;
    return;
  }
  if (quoting == Quoting::json) {
    const char* shorthand = nullptr;
    switch (character.code_point) {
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
  if (ShowsAsEscape(character.code_point)) {
    // Four digits for each character escaped; room for as many as any code point takes.
    char escaped[9];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character.code_point));
    out += escaped;
    return;
  }
  out += bytes;
}

}  // namespace

std::string Excerpt(std::string_view text, std::size_t limit, Quoting quoting) {
  const char* const quote = quoting == Quoting::json ? "\"" : quoting == Quoting::single ? "'" : "";
  std::string out = quote;
  const std::size_t start = out.size();
  std::size_t at = 0;
  while (at < text.size()) {
    const Character character = CharacterAt(text.substr(at));
    const std::size_t before = out.size();
    AppendEscaped(out, text.substr(at, character.length), character, quoting);
    if (out.size() - start > limit) {
      out.resize(before);
      break;
    }
    at += character.length;
  }
  out += quote;
  if (at < text.size()) out += "\xE2\x80\xA6 (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace qorhost
