#pragma once

// Base64 with the standard alphabet and without padding: n bytes give ceil(8n / 6)
// characters, the last completed with zero bits; m characters give floor(6m / 8) bytes, "="
// counting as six zero bits.
#include "qor/types/string.h"

namespace lumdal_common::crypto_provider {

// A text that does not encode or decode is traced (through the locator that the older
// framework's root keeps) and answered unchanged. Other failures (std::bad_alloc) pass on;
// what was decoded so far is overwritten with zeros first.
qor::string8_t base64EncodeNoThrow(const qor::string8_t& bytes);
qor::string8_t base64DecodeNoThrow(const qor::string8_t& text);

// The bytes of a base64 text; false, without a trace and with `bytes` emptied, for a text
// that does not decode. Other failures (std::bad_alloc) pass on.
bool base64TryDecode(const qor::string8_t& text, qor::string8_t& bytes);

}  // namespace lumdal_common::crypto_provider
