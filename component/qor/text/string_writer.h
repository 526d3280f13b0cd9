#pragma once

#include "qor/text/format.h"

namespace qor::text {

// An appending writer bound to a framework string, with a spec that applies to every value
// written through it (the default spec unless the caller changes it).
template <typename String>
struct string_writer_t {
  explicit string_writer_t(String& s) noexcept : target(&s) {}

  string_writer_t& operator<<(const char* text) {
    format_to(*target, spec, text);
    return *this;
  }
  string_writer_t& operator<<(uint32_t value) {
    format_to(*target, spec, value);
    return *this;
  }
  string_writer_t& operator<<(int32_t value) {
    format_to(*target, spec, value);
    return *this;
  }
  // Under the value's own spec.
  string_writer_t& operator<<(const hex_value_t& value) {
    format_to(*target, value.spec, value.value);
    return *this;
  }
  // "0x" and exactly eight lower-case hexadecimal digits.
  string_writer_t& operator<<(const hex_id_t& id) {
    format_to(*target, format_spec_t{}, "0x");
    return *this << hex_value_t(*id.value, 8, '0');
  }

  String* target;
  format_spec_t spec;
};

inline string_writer_t<string16_t>& operator<<(string_writer_t<string16_t>& writer, const char16_t* text) {
  format_to(*writer.target, writer.spec, text);
  return writer;
}

}  // namespace qor::text
