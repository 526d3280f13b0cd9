#pragma once

// Base64 text of RFC 4648 (standard alphabet, "=" padding) through the framework's cursors.
#include "qor/text/detail/base64_decode_cursor.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace qor::text {

// Every group the cursor yields, padded to four characters.
string8_t Base64Encode(detail::base64_encode_cursor_t cursor);
// Every quantum until the cursor is exhausted; throws as the cursor does.
blob_t Base64Decode(detail::base64_decode_cursor_t cursor);

}  // namespace qor::text
