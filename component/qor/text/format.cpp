#include "qor/text/format.h"

#include "qor/text/code_point.h"
#include "qor/text/padded_write.h"

namespace qor::text {

namespace {

template <typename CharT>
struct string_target {
  types::basic_string_t<CharT>& s;

  void operator()(const CharT* units, uint32_t n) const { s.append(units, n); }
};

template <typename CharT>
struct string_fill {
  types::basic_string_t<CharT>& s;

  void operator()(CharT unit, uint32_t n) const { s.resize(s.size() + n, unit); }
};

template <typename CharT>
std::optional<CharT> fill_unit(uint32_t fill) noexcept {
  if constexpr (sizeof(CharT) == 1)
    return narrow_fill(fill);
  else
    return utf16_fill(fill);
}

template <typename CharT>
uint32_t write_units(types::basic_string_t<CharT>& target, const format_spec_t& spec, const CharT* units, uint32_t n) {
  const string_target<CharT> put{target};
  return detail::write_padded<CharT>(spec.width, spec.align, fill_unit<CharT>(spec.fill), nullptr, 0, n, put,
                                     string_fill<CharT>{target}, [&] {
                                       put(units, n);
                                       return n;
                                     });
}

template <typename CharT>
uint32_t write_unsigned(types::basic_string_t<CharT>& target, const format_spec_t& spec, uint32_t value) {
  return detail::write_unsigned<CharT>(spec, detail::spec_base_limit, fill_unit<CharT>(spec.fill), value, false,
                                       string_target<CharT>{target}, string_fill<CharT>{target});
}

template <typename CharT>
uint32_t write_signed(types::basic_string_t<CharT>& target, const format_spec_t& spec, int32_t value) {
  return detail::write_signed<CharT>(spec, detail::spec_base_limit, fill_unit<CharT>(spec.fill), value,
                                     string_target<CharT>{target}, string_fill<CharT>{target});
}

}  // namespace

std::optional<char> narrow_fill(uint32_t fill) noexcept {
  char bytes[locale_char_max];
  if (code_point_to_locale(fill, bytes) != 1) return std::nullopt;
  return bytes[0];
}

std::optional<char16_t> utf16_fill(uint32_t fill) noexcept {
  const utf16_units_t units = utf16_encode(fill);
  if (units.count != 1) return std::nullopt;
  return units.units[0];
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* bytes, uint32_t n) {
  return write_units(target, spec, bytes, detail::limited_length(n, spec.precision));
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* text) {
  return write_units(target, spec, text, detail::limited_length(text, spec.precision));
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, uint32_t value) {
  return write_unsigned(target, spec, value);
}

uint32_t format_to(string8_t& target, const format_spec_t& spec, int32_t value) {
  return write_signed(target, spec, value);
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char* text) {
  const uint32_t length = detail::limited_length(text, spec.precision);
  const string_target<char16_t> put{target};
  return detail::write_padded<char16_t>(spec.width, spec.align, utf16_fill(spec.fill), nullptr, 0, length, put,
                                        string_fill<char16_t>{target}, [&] {
                                          uint32_t written = 0;
                                          for (; written < length; ++written) {
                                            const decoded_t c = locale_to_code_point(text + written, text + written + 1);
                                            const utf16_units_t units = utf16_encode(c.code_point);
                                            if (c.length != 1 || units.count != 1) break;
                                            put(units.units, 1);
                                          }
                                          return written;
                                        });
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* units, uint32_t n) {
  return write_units(target, spec, units, detail::limited_length(n, spec.precision));
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* text) {
  return write_units(target, spec, text, detail::limited_length(text, spec.precision));
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, uint32_t value) {
  return write_unsigned(target, spec, value);
}

uint32_t format_to(string16_t& target, const format_spec_t& spec, int32_t value) {
  return write_signed(target, spec, value);
}

uint32_t format_to(string16_t& target, const hex_value_t& value) { return write_unsigned(target, value.spec, value.value); }

}  // namespace qor::text
