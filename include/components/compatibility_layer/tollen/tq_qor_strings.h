#pragma once

// Conversions between the older framework's strings and the framework's.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/types/string.h"

namespace tq_qor {

// The target takes the text; std::bad_alloc when memory runs out.
void ToQorString(const cStringObj& source, qor::string16_t& target);
// The same for narrow text, up to the first zero unit; a text that does not convert throws
// qor::ResultCodeException with 0x80000046 rather than giving an empty one.
void ToQorString8(const cStringObj& source, qor::string8_t& target);

// Values being applied. The target takes the whole text (UTF-16, or UTF-8 for the narrow
// string), its former text wiped before that storage is freed; on failure it keeps its text
// and the import's result is answered. Zero units with only zeros after them are a terminator
// or padding and are cut. The product's string cannot hold a zero unit inside its text: a text
// with one before more text is refused with 0x80000046 rather than stored cut short.
qor::result_t ToTollenString(const qor::string16_t& source, cStringObj& target) noexcept;
qor::result_t AssignTollenString(const qor::string8_t& source, cStringObj& target) noexcept;

// Texts that the host or the product hand over (decrypted or unprotected bytes, stored texts,
// statistics read from fixed-size buffers): taken up to their first zero unit, as the
// product's own string would read them. The target and failures as above.
qor::result_t ToTollenStringUpToFirstZero(const qor::string16_t& source, cStringObj& target) noexcept;
qor::result_t AssignTollenStringUpToFirstZero(const qor::string8_t& source, cStringObj& target) noexcept;

// The same by value: a new string with the text. std::bad_alloc when memory runs out; any other
// failure of the import (a refused zero unit included) throws qor::ResultCodeException with its
// result.
qor::string16_t ToQorString(const cStringObj& source);
cStringObj ToTollenString(const qor::string16_t& source);
cStringObj ToTollenStringUpToFirstZero(const qor::string16_t& source);

}  // namespace tq_qor
