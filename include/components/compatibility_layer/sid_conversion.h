#pragma once

// Security identifiers between their text form ("S-1-5-18") and their binary form, kept in a
// byte blob of the identifier's length. Failures of the system calls are answered as result
// codes (the last Win32 error mapped; 0x80000040 when a call fails without one); nothing is
// thrown.
#include "components/compatibility_layer/tollen/string_obj.h"
#include "qor/result.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {

qor::result_t ConvertStringSidToBlob(const qor::string16_t& text, qor::blob_t& blob) noexcept;

// A blob shorter than the identifier that its header declares is refused with the mapped
// ERROR_INVALID_SID, before anything reads beyond it.
qor::result_t ConvertSidBlobToString(const qor::blob_t& blob, qor::string16_t& text) noexcept;

// The identifier's bytes into the blob, sized to its length; 0x80000041 when the blob cannot
// grow.
qor::result_t CopySidToBlob(qor::blob_t& blob, void* sid) noexcept;

// The binary identifier of a product string's text; a failure throws
// qor::CheckResultFailedException (sid_conversion, line 15) with its result code.
qor::blob_t SidFromString(const cStringObj& text);

// The text form of a binary identifier as a product string; a failure throws
// qor::CheckResultFailedException (sid_conversion, line 22) with its result code, 0x80000041
// when the text cannot be copied.
cStringObj SidToString(const qor::blob_t& sid);

}  // namespace dremo_settings_compatibility
