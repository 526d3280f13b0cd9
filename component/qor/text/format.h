#pragma once

// The spec writers for the framework strings. Each appends and answers the number of
// characters written, padding included; none fails on content: characters that do not
// convert end the text early and a fill character without a single-unit form suppresses
// the padding. Growth of the target throws as the strings do.
#include <cstdint>
#include <optional>

#include "qor/detail/small_string.h"
#include "qor/text/format_spec.h"
#include "qor/types/string.h"

namespace qor::text {

// The fill character in one unit of the target, if it has such a form: through the current
// locale for narrow targets, as UTF-16 for UTF-16 targets.
std::optional<char> narrow_fill(uint32_t fill) noexcept;
std::optional<char16_t> utf16_fill(uint32_t fill) noexcept;

// n bytes, at most precision of them.
uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* bytes, uint32_t n);
// A 0-terminated text, up to its 0 byte or precision; a null text is empty.
uint32_t format_to(string8_t& target, const format_spec_t& spec, const char* text);
uint32_t format_to(string8_t& target, const format_spec_t& spec, uint32_t value);
uint32_t format_to(string8_t& target, const format_spec_t& spec, int32_t value);

// A narrow text, each byte converted by itself through the current locale; the first byte
// that is not one character by itself ends the text. Padding counts the bytes.
uint32_t format_to(string16_t& target, const format_spec_t& spec, const char* text);
uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* units, uint32_t n);
uint32_t format_to(string16_t& target, const format_spec_t& spec, const char16_t* text);
uint32_t format_to(string16_t& target, const format_spec_t& spec, uint32_t value);
uint32_t format_to(string16_t& target, const format_spec_t& spec, int32_t value);
uint32_t format_to(string16_t& target, const hex_value_t& value);

// The compact narrow text of the exception machinery.
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char* bytes, uint32_t n);
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char* text);
// Each UTF-16 unit by itself through the current locale; the first unit without a one-byte
// form ends the text.
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, const char16_t* units, uint32_t n);
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, uint32_t value);
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, int32_t value);
uint32_t format_to(qor::detail::small_string_t& target, const format_spec_t& spec, uint64_t value);

}  // namespace qor::text
