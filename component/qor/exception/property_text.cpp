/*
 * Renders exception properties as text appended to a small_string_t. write_properties walks the
 * list and writes each name, "=" and the value. write_property_value formats that value by its
 * tag.
 */
#include "qor/exception/property_text.h"

#include <cstring>

#include "qor/text/format.h"
#include "qor/types/string.h"

namespace qor::detail {

namespace {

template <typename T>
T stored(const types::typed_value_t& value) noexcept {
  // Value-initialized, then filled from the first sizeof(T) bytes of the stored value, so signed
  // and unsigned tags share one reading.
  T v{};
  std::memcpy(&v, value.data(), sizeof v);
  return v;
}

void write_hex(small_string_t& text, uint64_t value, int32_t digits) {
  text::format_spec_t spec;
  spec.base = 16;
  spec.width = digits;
  spec.fill = '0';
  text.append("0x", 2);
  text::format_to(text, spec, value);
}

}  // namespace

void write_property_value(small_string_t& text, const types::typed_value_t& value) {
  switch (value.tag()) {
    case types::value_tags::string8: {
      const auto& s = *static_cast<const string8_t*>(value.data());
      text.append(s.data(), s.size());
      break;
    }
    case types::value_tags::string16: {
      const auto& s = *static_cast<const string16_t*>(value.data());
      text::format_to(text, text::format_spec_t{}, s.data(), s.size());
      break;
    }
    case types::value_tags::int32:
    case types::value_tags::uint32:
      // A signed value prints as its bit pattern. An int32 of 16 gives 0x00000010, and -1 is read
      // as 4294967295 and printed as eight hex digits.
      write_hex(text, stored<uint32_t>(value), 8);
      break;
    case types::value_tags::int64:
    case types::value_tags::uint64:
      write_hex(text, stored<uint64_t>(value), 16);
      break;
    default:
      text.append("<typeid=", 8);
      text::format_to(text, text::format_spec_t{}, value.tag());
      text.push_back('>');
      break;
  }
}

void write_properties(small_string_t& text, const exception_properties_t& properties, std::string_view separator,
                      bool leading, std::string_view empty_text) {
  if (properties.empty()) {
    text.append(empty_text);
    return;
  }
  bool first = true;
  for (const exception_property_t& property : properties) {
    // With separator ", ", string properties a="x" and b="y" give "a=x, b=y". When `leading` is
    // set they give ", a=x, b=y".
    if (!first || leading) text.append(separator);
    first = false;
    const auto name = property.name_view();
    text.append(name.data(), name.size());
    text.push_back('=');
    write_property_value(text, property.value);
  }
}

}  // namespace qor::detail
