/*
 * Small UTF-16 string routines: length, bounded copy, string-to-unsigned conversion and
 * case-insensitive compare, all on char16_t units with ASCII-only digit and case rules.
 */
#include <windows.h>

#include <cerrno>
#include <cstdint>

size_t wcslen(const char16_t* text) {
  const char16_t* end = text;
  while (*end) ++end;
  return static_cast<size_t>(end - text);
}

// count is the target's size in units including the terminator, so "abc" needs 4.
errno_t wcscpy_s(char16_t* target, size_t count, const char16_t* source) {
  if (target == nullptr || count == 0) return EINVAL;
  if (source == nullptr) {
    target[0] = u'\0';
    return EINVAL;
  }
  const size_t length = wcslen(source);
  if (length >= count) {
    target[0] = u'\0';
    return ERANGE;
  }
  for (size_t i = 0; i <= length; ++i) target[i] = source[i];
  return 0;
}

namespace {

bool is_space(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

int digit_value(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
  // 36 is above every allowed base, so any other unit ends the digit loop.
  return 36;
}

char16_t lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 0x20) : unit; }

}  // namespace

ULONG wcstoul16(const char16_t* text, char16_t** end, int base) {
  const char16_t* p = text;
  if (end) *end = const_cast<char16_t*>(text);
  if (base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return 0;
  }
  while (is_space(*p)) ++p;
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  // The prefix counts only when a hex digit follows: "0xg" with base 0 becomes base 8, reads "0"
  // and leaves end at 'x'.
  if ((base == 0 || base == 16) && p[0] == u'0' && lower(p[1]) == u'x' && digit_value(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == u'0' ? 8 : 10;
  }
  uint64_t value = 0;
  bool overflow = false;
  const char16_t* first_digit = p;
  // The value is held at 0xFFFFFFFF after overflow, so the remaining digits are still consumed.
  for (; digit_value(*p) < base; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(*p));
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu;
    }
  }
  // Without digits end stays at text, even past spaces or a sign.
  if (p == first_digit) return 0;
  if (end) *end = const_cast<char16_t*>(p);
  if (overflow) {
    errno = ERANGE;
    return 0xFFFFFFFFu;
  }
  const auto result = static_cast<ULONG>(value);
  // A minus negates in unsigned arithmetic: "-1" gives 0xFFFFFFFF.
  return negative ? static_cast<ULONG>(0u - result) : result;
}

int _wcsicmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    const char16_t x = lower(*a);
    const char16_t y = lower(*b);
    // Lower-cased units are compared, so "_" sorts before "Z" (0x5F against 0x7A).
    if (x != y) return x < y ? -1 : 1;
    if (x == u'\0') return 0;
  }
}
