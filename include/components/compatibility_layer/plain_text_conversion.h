#pragma once

// Texts that leave the product readable: conversions between product strings and byte
// blobs that leave no plain copy behind, and wiping of framework strings. The conversions
// trace a failure through the older framework's root and answer an empty value; they never
// throw.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace compatibility_layer {

// Every code unit becomes 0; the length stays.
void WipeString16(qor::string16_t& text) noexcept;

// The string's narrow text as bytes.
qor::blob_t TextToBlob(const cStringObj& text) noexcept;

// The bytes as narrow text.
cStringObj BlobToPlainText(const qor::blob_t& bytes) noexcept;

}  // namespace compatibility_layer
