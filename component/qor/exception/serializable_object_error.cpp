#include "qor/exception/serializable_object_error.h"

#include "qor/text/format.h"

namespace app_core::helpers {

namespace {
constexpr qor::result_t unspecified_error = qor::make_result(0x8000004B);
}  // namespace

SerializableObjectError::SerializableObjectError(uint32_t serialization_id)
    : ExceptionBase(unspecified_error, qor::string16_t(u"Can't get metainfo")),
      serialization_id_(serialization_id) {}

qor::string16_t SerializableObjectError::description() const {
  qor::string16_t text(u"\"");
  text.append(message_);
  text.append(u"\" {serid:0x");
  qor::text::format_to(text, qor::text::hex_value_t(serialization_id_, 8, '0'));
  text.append(u"}: ");
  text.append(result_description());
  return text;
}

}  // namespace app_core::helpers
