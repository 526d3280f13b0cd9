#pragma once

// Result codes written into UTF-16 failure texts, such as the description of a failed schema
// look-up. Narrow texts are widened byte by byte; growth of the target throws as the
// strings do.
#include <cstdint>

#include "qor/result.h"
#include "qor/text/string_writer.h"
#include "qor/types/string.h"

namespace app_core::helpers {
class SerializableObjectError;
}  // namespace app_core::helpers

namespace dremo_settings_compatibility {

using result_writer_t = qor::text::string_writer_t<qor::string16_t>;

// The text of a task-manager, task-scheduler, settings-manager or service-manager code; any
// other code as WriteResultHex followed by " (" its generic text ")".
result_writer_t& WriteResultText(result_writer_t& writer, qor::result_t result);
// "0x" and eight lower-case hexadecimal digits.
result_writer_t& WriteResultHex(result_writer_t& writer, uint32_t value);
// "failed" or "succeeded", ", ", the result text, " (", the hexadecimal form, ")".
result_writer_t& WriteOperationResult(result_writer_t& writer, qor::result_t result);
// '"' message '" {serid:' id '}: ' and the operation result of the error's code.
result_writer_t& WriteSerializableObjectErrorDetails(result_writer_t& writer,
                                                     const app_core::helpers::SerializableObjectError& error);

}  // namespace dremo_settings_compatibility
