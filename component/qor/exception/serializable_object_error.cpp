/*
 * Builds the exception thrown when a schema look-up fails for a serialization id. Its description
 * is composed by a result writer over a local UTF-16 string and answered once filled.
 */
#include "qor/exception/serializable_object_error.h"

#include "qor/result_writers.h"

namespace app_core::helpers {

namespace {
constexpr qor::result_t unspecified_error = qor::make_result(0x8000004B);
}  // namespace

SerializableObjectError::SerializableObjectError(uint32_t serialization_id)
    : ExceptionBase(unspecified_error, qor::string16_t(u"Can't get metainfo")),
      serialization_id_(serialization_id) {}

qor::string16_t SerializableObjectError::description() const {
  qor::string16_t text;
  dremo_settings_compatibility::result_writer_t writer(text);
  dremo_settings_compatibility::WriteSerializableObjectErrorDetails(writer, *this);
  return text;
}

}  // namespace app_core::helpers
