#pragma once

// Byte blobs kept as base64 text (standard alphabet, no padding) in product strings. Every
// temporary text is overwritten with zeros before it is freed.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility::orvo {

// The decoded bytes. A text that is not base64 gives its own narrow bytes; any other failure
// is traced and gives an empty blob. Never throws.
qor::blob_t ConvertBase64ToBlob(const cStringObj& text) noexcept;

// The encoded text. A failure is traced and gives an empty string. Never throws.
cStringObj ConvertBlobToBase64(const qor::blob_t& blob) noexcept;

}  // namespace dremo_settings_compatibility::orvo
