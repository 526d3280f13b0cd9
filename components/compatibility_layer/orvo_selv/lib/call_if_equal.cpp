/*
 * Builds and throws the runtime errors of the settings-id dispatch: the unsupported-id error with
 * its source location, and the not-implemented error from the caller's text.
 */
#include "call_if_equal.h"

#include "qor/exception/exception.h"

namespace dremo_settings_compatibility {

namespace {
constexpr const char source_file[] = "components/compatibility_layer/orvo_selv/lib/call_if_equal";
constexpr int32_t unsupported_id_line = 64;
}  // namespace

qor::text::string_writer_t<qor::string16_t>& WriteUnsupportedSettingsIdHead(
    qor::text::string_writer_t<qor::string16_t>& writer) {
  // Writes into the string the writer targets, using the writer's format spec, and returns the
  // writer so a value can be streamed right after the head.
  qor::text::format_to(*writer.target, writer.spec, u"Unsupported settings id: 0x");
  return writer;
}

void ThrowUnsupportedSettingsId(uint32_t settingsId) {
  qor::string16_t message;
  qor::text::string_writer_t<qor::string16_t> writer(message);
  WriteUnsupportedSettingsIdHead(writer) << qor::text::hex_value_t(settingsId);
  throw qor::RuntimeError(source_file, unsupported_id_line, message);
}

void ThrowNotImplemented(const char16_t* text) { throw qor::RuntimeError(qor::string16_t(text)); }

}  // namespace dremo_settings_compatibility
