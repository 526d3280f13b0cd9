/*
 * Stores named values on an exception as a vector of properties with fixed-size names. A lookup is
 * a linear scan that stops at the first equal name, and setting a name either overwrites the
 * match's value and type key or appends a new property.
 */
#include "qor/detail/exception_property.h"

#include <cstring>
#include <new>
#include <utility>

namespace qor::detail {

exception_property_t::exception_property_t(types::basic_string_view_t<char> text, types::typed_value_t v, uint32_t key)
    : value(std::move(v)), type_key(key) {
  // A name over 31 bytes is refused before anything is copied.
  if (text.size() > max_name_length) throw std::bad_alloc();
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), text.size());
  // Example: "qor.result", 10 bytes, stores 21 here; a 31-byte name stores 0, which also ends the
  // text.
  name[max_name_length] = static_cast<char>(max_name_length - text.size());
}

namespace {

exception_property_t* find(exception_properties_t& properties, types::basic_string_view_t<char> name) noexcept {
  for (auto& property : properties) {
    const auto stored = property.name_view();
    if (types::detail::compare_units(stored.data(), stored.size(), name.data(), name.size()) == 0) return &property;
  }
  return nullptr;
}

}  // namespace

const exception_property_t* find_property(const exception_properties_t& properties,
                                          types::basic_string_view_t<char> name) noexcept {
  // One search serves both constness; the result goes back as const.
  return find(const_cast<exception_properties_t&>(properties), name);
}

void set_property(exception_properties_t& properties, types::basic_string_view_t<char> name, types::typed_value_t value,
                  uint32_t type_key) {
  // Checked first, so a name that could never be stored fails without scanning the vector.
  if (name.size() > exception_property_t::max_name_length) throw std::bad_alloc();
  if (exception_property_t* const present = find(properties, name)) {
    // The old value moves into the parameter and is released when the parameter goes out of scope.
    present->value.swap(value);
    present->type_key = type_key;
    return;
  }
  properties.emplace_back(name, std::move(value), type_key);
}

void set_int32_property(exception_properties_t& properties, types::basic_string_view_t<char> name, int32_t value) {
  set_property(properties, name, types::typed_value_t(value), int32_type_key);
}

}  // namespace qor::detail
