/*
 * Converts text between UTF-16 and UTF-8 and folds case for comparing names. to_utf8 joins
 * surrogate pairs into code points and writes any lone surrogate as U+FFFD. from_utf8 reads a lead
 * byte and its continuation bytes into a code point, turns a broken sequence into U+FFFD, and
 * re-encodes the result as UTF-16. fold_case maps a single unit to upper case, and folded and
 * equal_no_case apply it across whole strings.
 */
#include "internal/text16.h"

#include <cstdint>

namespace hostenv::win32::detail {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Example: U+1F600 less 0x10000 is 0xF600; 0xF600>>10 = 0x3D gives 0xD83D, and 0xF600&0x3FF =
// 0x200 gives 0xDE00.
void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string to_utf8(std::u16string_view text) {
  std::string out;
  // Every unit yields at least one byte, so this is a lower bound on the output size.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // The bound check keeps a high surrogate in the last unit from reading past the end.
    if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      append_utf8(out, replacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string from_utf8(std::string_view text) {
  std::u16string out;
  // Every output unit comes from at least one input byte, so the output never exceeds this size.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i++]);
    size_t extra = 0;
    char32_t cp = lead;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else if (lead >= 0x80) {
      out += static_cast<char16_t>(replacement);
      continue;
    }
    bool valid = true;
    for (; extra > 0; --extra) {
      // A byte that fails this test is left unconsumed, so it is read as the lead of the next
      // sequence.
      if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
    }
    // A truncated sequence, a value above U+10FFFF, or a surrogate code point each collapses to a
    // single U+FFFD.
    if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacement;
    append_utf16(out, cp);
  }
  return out;
}

char16_t fold_case(char16_t unit) {
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 0x20);
  // Latin-1 lower-case letters, as the system's upper-case table maps them.
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return static_cast<char16_t>(unit - 0x20);
  return unit;
}

std::u16string folded(std::u16string_view text) {
  std::u16string out(text);
  for (auto& unit : out) unit = fold_case(unit);
  return out;
}

bool equal_no_case(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so strings of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold_case(a[i]) != fold_case(b[i])) return false;
  return true;
}

}  // namespace hostenv::win32::detail
