#pragma once

#include <cstdint>

#include "qor/types/string_view.h"
#include "qor/types/typed_value.h"
#include "qor/types/vector.h"

namespace qor::detail {

// One named value that an exception carries, such as "qor.result".
struct exception_property_t {
  static constexpr uint32_t max_name_length = 31;

  // Throws std::bad_alloc for a name longer than 31 bytes: it cannot be stored.
  exception_property_t(types::basic_string_view_t<char> name, types::typed_value_t value, uint32_t type_key);

  types::basic_string_view_t<char> name_view() const noexcept {
    return {name, max_name_length - static_cast<uint8_t>(name[max_name_length])};
  }

  // Up to 31 bytes of text, the rest zero; the last byte holds 31 - length.
  char name[max_name_length + 1];
  types::typed_value_t value;
  // Identifies the value's type.
  uint32_t type_key;
};

using exception_properties_t = types::vector_t<exception_property_t>;

// The type key of signed 32-bit values.
inline constexpr uint32_t int32_type_key = 0x2b193a6f;

// The first property of that name, or null.
const exception_property_t* find_property(const exception_properties_t& properties,
                                          types::basic_string_view_t<char> name) noexcept;

// Replaces the value (and type key) of the property of that name, or appends a new one.
void set_property(exception_properties_t& properties, types::basic_string_view_t<char> name, types::typed_value_t value,
                  uint32_t type_key);
void set_int32_property(exception_properties_t& properties, types::basic_string_view_t<char> name, int32_t value);

}  // namespace qor::detail
