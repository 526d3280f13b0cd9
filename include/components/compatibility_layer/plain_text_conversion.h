#pragma once

// Texts that leave the product readable: conversions between product strings and byte
// blobs that leave no plain copy behind, and wiping of framework strings. The conversions
// never throw: a failure is traced through the older framework's root and its result
// answered, the target left as it was, never an empty value passed off as the converted one.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace compatibility_layer {

// Every code unit becomes 0; the length stays.
void WipeString16(qor::string16_t& text) noexcept;

// The string's narrow text as bytes, up to its first zero unit: a text that starts with one
// gives no bytes. A text that does not convert answers 0x80000046.
qor::result_t TextToBlob(const cStringObj& text, qor::blob_t& bytes) noexcept;

// The bytes as narrow text, up to the first zero byte (a terminator or padding); the former
// text is wiped. Bytes that make no text answer 0x80000046.
qor::result_t BlobToPlainText(const qor::blob_t& bytes, cStringObj& text) noexcept;

}  // namespace compatibility_layer
