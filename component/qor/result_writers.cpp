/*
 * Writes result codes into UTF-16 text. WriteOperationResult and
 * WriteSerializableObjectErrorDetails build on WriteResultText and WriteResultHex, and every
 * narrow piece goes through WriteNarrow. Host-block codes print only their own text; other codes
 * print the hexadecimal form, followed by the generic text when one exists.
 */
#include "qor/result_writers.h"

#include <string_view>

#include "qor/exception/serializable_object_error.h"
#include "qor/result_text.h"

namespace dremo_settings_compatibility {

namespace {

void WriteNarrow(result_writer_t& writer, std::string_view text) {
  // Casting through unsigned char maps bytes above 0x7F to U+0080-U+00FF instead of sign-extending
  // them to U+FF80 and above.
  for (const char c : text) writer.target->push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

}  // namespace

result_writer_t& WriteResultText(result_writer_t& writer, qor::result_t result) {
  if (const qor::result_text_function_t block_text = qor::GetHostBlockTextFunction(result)) {
    WriteNarrow(writer, block_text(result).view());
    return writer;
  }
  WriteResultHex(writer, static_cast<uint32_t>(result));
  const qor::result_text_t text = qor::GetResultText(result);
  // A code without text (length 0) leaves out the parenthesised part, so only the hexadecimal form
  // is written.
  if (text.length != 0) {
    WriteNarrow(writer, " (");
    WriteNarrow(writer, text.view());
    WriteNarrow(writer, ")");
  }
  return writer;
}

result_writer_t& WriteResultHex(result_writer_t& writer, uint32_t value) {
  WriteNarrow(writer, "0x");
  // Pads to eight digits, so 0x4C is written as 0x0000004C.
  qor::text::format_to(*writer.target, qor::text::hex_value_t(value, 8, '0'));
  return writer;
}

result_writer_t& WriteOperationResult(result_writer_t& writer, qor::result_t result) {
  WriteNarrow(writer, qor::failed(result) ? "failed" : "succeeded");
  WriteNarrow(writer, ", ");
  WriteResultText(writer, result);
  WriteNarrow(writer, " (");
  WriteResultHex(writer, static_cast<uint32_t>(result));
  WriteNarrow(writer, ")");
  return writer;
}

result_writer_t& WriteSerializableObjectErrorDetails(result_writer_t& writer,
                                                     const app_core::helpers::SerializableObjectError& error) {
  WriteNarrow(writer, "\"");
  writer.target->append(error.message());
  WriteNarrow(writer, "\" {serid:");
  WriteResultHex(writer, error.serialization_id());
  WriteNarrow(writer, "}: ");
  // The error's code is written last, after the message and the serialization id.
  return WriteOperationResult(writer, error.result());
}

}  // namespace dremo_settings_compatibility
