#pragma once

#include <string_view>

#include "qor/detail/exception_property.h"
#include "qor/detail/small_string.h"

namespace qor::detail {

// A property value by its tag: narrow strings as their bytes, UTF-16 strings unit by unit
// through the current locale, 32-bit values as "0x" and 8 hexadecimal digits, 64-bit ones
// with 16, anything else as "<typeid=" tag ">".
void write_property_value(small_string_t& text, const types::typed_value_t& value);

// `empty_text` for no properties; otherwise, after `separator` when `leading`, each
// property's name, "=" and value, joined by `separator`.
void write_properties(small_string_t& text, const exception_properties_t& properties, std::string_view separator,
                      bool leading, std::string_view empty_text);

}  // namespace qor::detail
