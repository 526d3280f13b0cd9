// A stand-in for the library that hallmark reads its product record from, for tests that must
// tell the record's fields apart: every text field holds its own index ("field 23"), where the
// built-in record gives several fields one text.
#include <new>
#include <string>

#include "platform/hallmark/hallmark.h"
#include "qor/platform.h"

extern "C" QOR_MODULE_EXPORT qor::result_t GetProductVersionInfo2(ProductVersionInfo* info) {
  if (info->size != sizeof(ProductVersionInfo)) return qor::results::invalid_version;
  try {
    ProductVersionInfo record;
    for (uint32_t field = 0; field < ProductVersionInfo::string_count; ++field) {
      const std::string digits = std::to_string(field);
      std::u16string text(u"field ");
      text.append(digits.begin(), digits.end());
      record.strings[field] = qor::string16_t(text.data(), text.size());
    }
    info->swap(record);
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}
