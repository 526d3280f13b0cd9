/*
 * Casts a type-tagged view to its structure after checking its serId. A mismatch is reported with
 * both ids in hexadecimal.
 */
#include "qor/meta/meta_info.h"

#include "qor/exception/exception.h"
#include "qor/meta/anyptr_helpers.h"
#include "qor/text/format_spec.h"

namespace qor::meta_info {

namespace {
constexpr const char source_file[] = "meta_info";
constexpr int32_t invalid_type_line = 23;
constexpr result_t invalid_type = make_result(0x8000005D);
}  // namespace

void* Cast(const anyptr_t& view, uint32_t serId) {
  if (view.serId != serId) {
    throw CheckResultFailedException(source_file, invalid_type_line, invalid_type)
        << "invalid type 0x" << text::hex_value_t(view.serId) << ", expected type 0x" << text::hex_value_t(serId);
  }
  // The check above has already matched the ids, so Contained does not throw here and only hands
  // back the object.
  return anyptr_helpers::Contained(view, serId);
}

}  // namespace qor::meta_info
