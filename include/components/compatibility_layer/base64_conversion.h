#pragma once

// Byte blobs kept as base64 text (standard alphabet, no padding) in product strings. Every
// temporary text is overwritten with zeros before it is freed.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/result.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility::orvo {

// The decoded bytes into `blob`. A text that is not base64 gives its own narrow bytes, and a
// text that stands for no bytes (such as "=") an empty blob: neither is a failure. Any other
// failure (a text that does not convert to narrow text, running out of memory) is traced and
// answered, and leaves `blob` as it was.
qor::result_t TryConvertBase64ToBlob(const cStringObj& text, qor::blob_t& blob) noexcept;

// The encoded text into `text`, whose former text is overwritten with zeros first. A failure
// is traced and answered, and leaves `text` as it was.
qor::result_t TryConvertBlobToBase64(const qor::blob_t& blob, cStringObj& text) noexcept;

// TryConvertBase64ToBlob for callers that take a failure as no bytes: it gives an empty blob.
// Never throws.
qor::blob_t ConvertBase64ToBlob(const cStringObj& text) noexcept;

// TryConvertBlobToBase64 for callers that take a failure as no text: it gives an empty
// string. Never throws.
cStringObj ConvertBlobToBase64(const qor::blob_t& blob) noexcept;

}  // namespace dremo_settings_compatibility::orvo
