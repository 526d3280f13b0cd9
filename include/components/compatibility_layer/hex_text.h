#pragma once

// Hashes that the product keeps as hexadecimal text in its strings.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/types/vector.h"

namespace tq_qor {

// Two hexadecimal digits per byte, either case, the first pair the first byte; an empty text
// gives no bytes. std::runtime_error "non hex char" for any other character and "non paired
// hex char" for an odd count.
qor::blob_t HexTextToBlob(const cStringObj& text);
// Two lower-case digits per byte, the high half first, no separators.
void BlobToHexText(const qor::blob_t& bytes, cStringObj& text);

}  // namespace tq_qor
