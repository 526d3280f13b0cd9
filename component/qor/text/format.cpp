/*
 * Adapts string8_t, string16_t and small_string_t to the shared padded writer. put_units and
 * put_fill say how units and fill land in each target, and target_units and target_fill wrap them
 * as the callbacks that detail::write_padded, write_unsigned and write_signed call. Each text
 * overload first bounds its length by the precision, then lets write_padded place padding around a
 * put_text callback. The padding is sized from that bound, while the answer adds what put_text
 * reports. Fill goes through fill_unit, so a fill character with no single-unit form leaves the
 * text unpadded.
 */
#include "qor/text/format.h"

#include "qor/text/code_point.h"
#include "qor/text/conversion.h"
#include "qor/text/padded_write.h"

namespace qor::text {

namespace {

// How units and fill land in each kind of target.
template <typename CharT>
void put_units(types::basic_string_t<CharT>& s, const CharT* units, uint32_t n) {
  s.append(units, n);
}
template <typename CharT>
void put_fill(types::basic_string_t<CharT>& s, CharT unit, uint32_t n) {
  s.resize(s.size() + n, unit);
}
void put_units(qor::detail::small_string_t& s, const char* units, uint32_t n) { s.append(units, n); }
void put_fill(qor::detail::small_string_t& s, char unit, uint32_t n) { s.append(n, unit); }

// Holds the target by reference; the put_units overload is picked per target type at
// instantiation, so a new target needs only its own put_units and put_fill.
template <typename Target, typename Unit>
struct target_units {
  Target& target;
  void operator()(const Unit* units, uint32_t n) const { put_units(target, units, n); }
};

template <typename Target, typename Unit>
struct target_fill {
  Target& target;
  void operator()(Unit unit, uint32_t n) const { put_fill(target, unit, n); }
};

template <typename Unit>
std::optional<Unit> fill_unit(uint32_t fill) noexcept {
  // Chosen at compile time by unit width: char units take the locale form, char16_t units the
  // UTF-16 form.
  if constexpr (sizeof(Unit) == 1)
    return narrow_fill(fill);
  else
    return utf16_fill(fill);
}

// Writes `length` units through `put_text`, which answers how many it managed.
template <typename Unit, typename Target, typename PutText>
uint32_t write_text(Target& target, const format_spec_t& spec, uint32_t length, PutText&& put_text) {
  // Text has no prefix. The padding is computed from `length` before put_text runs, so when a
  // conversion stops early the padding still counts the full length.
  return detail::write_padded<Unit>(spec.width, spec.align, fill_unit<Unit>(spec.fill), nullptr, 0, length,
                                    target_units<Target, Unit>{target}, target_fill<Target, Unit>{target}, put_text);
}

template <typename Unit, typename Target>
uint32_t write_units(Target& target, const format_spec_t& spec, const Unit* units, uint32_t n) {
  return write_text<Unit>(target, spec, n, [&] {
    put_units(target, units, n);
    return n;
  });
}

template <typename Unit, typename Target>
uint32_t write_unsigned(Target& target, const format_spec_t& spec, uint64_t value) {
  // negative is false here, so a show_base prefix can apply; the base is cut to spec_base_limit.
  return detail::write_unsigned<Unit>(spec, detail::spec_base_limit, fill_unit<Unit>(spec.fill), value, false,
                                      target_units<Target, Unit>{target}, target_fill<Target, Unit>{target});
}

template <typename Unit, typename Target>
uint32_t write_signed(Target& target, const format_spec_t& spec, int32_t value) {
  return detail::write_signed<Unit>(spec, detail::spec_base_limit, fill_unit<Unit>(spec.fill), value,
                                    target_units<Target, Unit>{target}, target_fill<Target, Unit>{target});
}

}  // namespace

std::optional<char> narrow_fill(uint32_t fill) noexcept {
  char bytes[locale_char_max];
  // Only a code point with a one-byte locale form qualifies; a multibyte form or a failed
  // conversion gives no fill, and the writers then pad nothing.
  if (code_point_to_locale(fill, bytes) != 1) return std::nullopt;
  return bytes[0];
}

std::optional<char16_t> utf16_fill(uint32_t fill) noexcept {
  const utf16_units_t units = utf16_encode(fill);
  // A code point above 0xFFFF needs two units and so gives no fill.
  if (units.count != 1) return std::nullopt;
  return units.units[0];
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* bytes, uint32_t n) {
  // With n 10 and precision 4 the length is 4; a negative precision keeps all 10.
  return write_units<char>(target, spec, bytes, detail::limited_length(n, spec.precision));
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* text) {
  return write_units<char>(target, spec, text, detail::limited_length(text, spec.precision));
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, uint32_t value) {
  return write_unsigned<char>(target, spec, value);
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, int32_t value) {
  return write_signed<char>(target, spec, value);
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char* text) {
  const uint32_t length = detail::limited_length(text, spec.precision);
  return write_text<char16_t>(target, spec, length, [&] {
    uint32_t written = 0;
    for (; written < length; ++written) {
      // Each byte is decoded alone over a one-byte range; a byte that is not a whole character, or
      // a code point needing a surrogate pair, ends the loop. With length 5 and a multibyte lead
      // at the third byte, 2 units are written while the padding still counts 5.
      const decoded_t c = locale_to_code_point(text + written, text + written + 1);
      const utf16_units_t units = utf16_encode(c.code_point);
      if (c.length != 1 || units.count != 1) break;
      target.push_back(units.units[0]);
    }
    return written;
  });
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* units, uint32_t n) {
  return write_units<char16_t>(target, spec, units, detail::limited_length(n, spec.precision));
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* text) {
  return write_units<char16_t>(target, spec, text, detail::limited_length(text, spec.precision));
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, uint32_t value) {
  return write_unsigned<char16_t>(target, spec, value);
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, int32_t value) {
  return write_signed<char16_t>(target, spec, value);
}

uint32_t format_to(string16_t& target, const hex_value_t& value) {
  // Base 16, width and fill come from the value's own spec.
  return write_unsigned<char16_t>(target, value.spec, value.value);
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char* bytes, uint32_t n) {
  return write_units<char>(target, spec, bytes, detail::limited_length(n, spec.precision));
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char* text) {
  return write_units<char>(target, spec, text, detail::limited_length(text, spec.precision));
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char16_t* units, uint32_t n) {
  const uint32_t length = detail::limited_length(n, spec.precision);
  return write_text<char>(target, spec, length,
                          [&] { return utf16_units_to_locale(units, length, [&](char byte) { target.push_back(byte); }); });
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, uint32_t value) {
  return write_unsigned<char>(target, spec, value);
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, int32_t value) {
  return write_signed<char>(target, spec, value);
}

uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, uint64_t value) {
  return write_unsigned<char>(target, spec, value);
}

}  // namespace qor::text
