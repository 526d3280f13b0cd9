/*
 * Most conversions make two passes over the same input. The first pass decodes, counts the target
 * units and rejects bad input; the target is then sized once. The second pass decodes again and
 * writes without checks. Each locale character gets a fresh mbstate_t, so decoding carries no
 * state and the second pass yields exactly the counted units. A failure in the first pass returns
 * before `out` is touched.
 */
#include "qor/text/conversion.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

namespace qor::text {

namespace {

// Sizes a conversion target to `count` zero units; false when it cannot hold them.
bool resize_target(string16_t& out, uint64_t count) noexcept {
  // Checked before the cast so that an oversized count cannot wrap: 2^32 would otherwise become 0.
  if (count > string16_t::max_size) return false;
  try {
    out.resize(static_cast<uint32_t>(count), 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool resize_target(utf16_buffer_t& out, uint64_t count) noexcept {
  // An overflowing count leaves the buffer's size and contents as they were.
  if (count > out.capacity) return false;
  for (uint32_t i = 0; i < count; ++i) out.data[i] = 0;
  out.size = static_cast<uint32_t>(count);
  return true;
}

char16_t* units_of(string16_t& out) noexcept { return out.data(); }
char16_t* units_of(utf16_buffer_t& out) noexcept { return out.data; }

// UTF-16 units of a narrow range in the current locale; 0x80000046 when a sequence does not
// convert.
result_t count_multibyte_units(const char* first, const char* last, uint64_t& count) noexcept {
  count = 0;
  for (const char* p = first; p != last;) {
    const decoded_t c = locale_to_code_point(p, last);
    const uint32_t units = utf16_encode(c.code_point).count;
    // An invalid or incomplete sequence, a length past `last` or a code point beyond 0x10FFFF
    // rejects the whole range.
    if (c.length == 0 || c.length > static_cast<uint64_t>(last - p) || units == 0) return results::invalid_argument;
    count += units;
    p += c.length;
  }
  return results::ok;
}

// Hands each UTF-16 unit of a range that has been counted to `put`.
template <typename Put>
void transcode_multibyte(const char* first, const char* last, Put&& put) {
  // Assumes count_multibyte_units accepted the same range: nothing is checked here, and the units
  // written match the count the target was sized to.
  for (const char* p = first; p != last;) {
    const decoded_t c = locale_to_code_point(p, last);
    const utf16_units_t units = utf16_encode(c.code_point);
    for (uint32_t i = 0; i < units.count; ++i) put(units.units[i]);
    p += c.length;
  }
}

template <typename Target>
result_t multibyte_to_utf16_into(const char* first, const char* last, Target& out) noexcept {
  uint64_t count = 0;
  if (const result_t counted = count_multibyte_units(first, last, count); failed(counted)) return counted;
  if (!resize_target(out, count)) return results::out_of_memory;
  char16_t* target = units_of(out);
  transcode_multibyte(first, last, [&](char16_t unit) { *target++ = unit; });
  return results::ok;
}

[[noreturn]] void throw_conversion_failure(result_t result) {
  if (result == results::out_of_memory) throw std::bad_alloc();
  throw std::bad_cast();
}

}  // namespace

result_t multibyte_to_utf16(const char* first, const char* last, string16_t& out) noexcept {
  return multibyte_to_utf16_into(first, last, out);
}

result_t multibyte_to_utf16(const char* first, const char* last, utf16_buffer_t& out) noexcept {
  return multibyte_to_utf16_into(first, last, out);
}

result_t multibyte_to_utf16(const char* first, const char* last, qor::detail::small_u16string_t& out) noexcept {
  uint64_t count = 0;
  if (const result_t counted = count_multibyte_units(first, last, count); failed(counted)) return counted;
  try {
    // Converted into a fresh string and swapped in, so `out` keeps its old text when push_back
    // throws.
    qor::detail::small_u16string_t converted;
    transcode_multibyte(first, last, [&](char16_t unit) { converted.push_back(unit); });
    out.swap(converted);
    return results::ok;
  } catch (const std::exception&) {
    return results::out_of_memory;
  }
}

string16_t from_multibyte(const char* text) {
  string16_t out;
  // A null text gives an empty range of two null pointers, so the result is empty.
  const char* const end = text ? text + std::char_traits<char>::length(text) : nullptr;
  const result_t result = multibyte_to_utf16(text, end, out);
  if (failed(result)) throw_conversion_failure(result);
  return out;
}

string16_t from_wstring(const std::wstring& text) {
  uint64_t count = 0;
  // Each wchar_t is encoded by its own value; none is joined with its neighbour.
  for (const wchar_t c : text) {
    const uint32_t units = utf16_encode(static_cast<uint32_t>(c)).count;
    if (units == 0) throw_conversion_failure(results::invalid_argument);
    count += units;
  }
  string16_t out;
  if (!resize_target(out, count)) throw_conversion_failure(results::out_of_memory);
  char16_t* target = out.data();
  for (const wchar_t c : text) {
    const utf16_units_t units = utf16_encode(static_cast<uint32_t>(c));
    for (uint32_t i = 0; i < units.count; ++i) *target++ = units.units[i];
  }
  return out;
}

result_t Utf8ToUtf16(const char* text, uint32_t length, string16_t& out) noexcept {
  const char* const end = text + length;
  uint64_t count = 0;
  for (const char* p = text; p != end;) {
    const decoded_t c = utf8_decode(p, end);
    if (c.length == 0 || c.code_point > max_code_point) return results::invalid_argument;
    // Only a valid code point reaches here, so the count matches what utf16_encode gives in the
    // second pass: 1 up to 0xFFFF, 2 above.
    count += c.code_point > 0xFFFF ? 2 : 1;
    p += c.length;
  }
  if (!resize_target(out, count)) return results::out_of_memory;
  char16_t* target = out.data();
  for (const char* p = text; p != end;) {
    const decoded_t c = utf8_decode(p, end);
    const utf16_units_t units = utf16_encode(c.code_point);
    for (uint32_t i = 0; i < units.count; ++i) *target++ = units.units[i];
    p += c.length;
  }
  return results::ok;
}

result_t utf16_to_utf8_length(const char16_t* first, const char16_t* last, uint32_t& bytes) noexcept {
  bytes = 0;
  for (const char16_t* p = first; p != last;) {
    const decoded_t c = utf16_decode(p, last);
    const uint32_t length = utf8_sequence_length(c.code_point);
    if (c.length == 0 || c.length > static_cast<uint64_t>(last - p) || length == 0) return results::invalid_argument;
    // Written as a subtraction so the sum cannot wrap: with bytes at UINT32_MAX - 1, a 3-byte code
    // point fails since 3 > 1.
    if (length > UINT32_MAX - bytes) return results::invalid_argument;
    bytes += length;
    p += c.length;
  }
  return results::ok;
}

result_t Utf16ToUtf8(const string16_t& text, string8_t& out) noexcept {
  return Utf16ToUtf8(text.data(), text.data() + text.size(), out);
}

result_t Utf16ToUtf8(const char16_t* first, const char16_t* last, string8_t& out) noexcept {
  uint32_t bytes = 0;
  if (const result_t counted = utf16_to_utf8_length(first, last, bytes); failed(counted)) return counted;
  // Checking the string's limit before resize turns an oversized text into out_of_memory rather
  // than a thrown error.
  if (bytes > string8_t::max_size) return results::out_of_memory;
  try {
    out.resize(bytes);
  } catch (const std::exception&) {
    return results::out_of_memory;
  }
  char* target = out.data();
  for (const char16_t* p = first; p != last;) {
    const decoded_t c = utf16_decode(p, last);
    // utf8_encode answers the bytes written, which equal the counted length for the same decoding,
    // so target ends exactly at the resized end.
    target += utf8_encode(c.code_point, target);
    p += c.length;
  }
  return results::ok;
}

result_t to_narrow_locale(const char16_t* units, uint32_t count, string8_t& out) noexcept {
  const char16_t* const last = units + count;
  try {
    for (const char16_t* p = units; p != last;) {
      const decoded_t c = utf16_decode(p, last);
      char bytes[locale_char_max];
      // This is a single pass: growth of `out` may throw, which is caught below as out_of_memory
      // and keeps the bytes appended so far.
      out.append(bytes, code_point_to_locale(c.code_point, bytes));
      p += c.length;
    }
  } catch (const std::exception&) {
    return results::out_of_memory;
  }
  return results::ok;
}

}  // namespace qor::text
