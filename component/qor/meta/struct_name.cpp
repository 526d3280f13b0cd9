/*
 * Names structures for trace text by asking the host's metainfo provider for a serId's descriptor.
 * A look-up that fails with a std::exception is caught and handed to HandleCurrentException, and a
 * fixed fallback name is returned instead, so such failures do not reach the caller.
 * GetStructNameWithId appends the id in hexadecimal to whichever name comes back.
 */
#include "qor/meta/struct_name.h"

#include <exception>

#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/meta_info.h"
#include "qor/objclient.h"
#include "qor/text/format.h"

namespace meta::helpers {

namespace {
constexpr const char source_file[] = "qor_struct_to_json";
constexpr int32_t no_provider_line = 36;
constexpr int32_t find_failed_line = 37;
constexpr const char no_name[] = "No name (no metainfo found)";
}  // namespace

qor::string8_t GetStructName(qor::IServiceLocator* locator, uint32_t serId) {
  try {
    const qor::objptr_t<qor::IMetaInfoProvider> provider = qor::GetInterface<qor::IMetaInfoProvider>(locator);
    if (!provider) throw qor::CheckFailedException(source_file, no_provider_line);
    const qor::StructDescriptor* descriptor = nullptr;
    // Without NullAsNotFound, a success with a null descriptor would be dereferenced below.
    const qor::result_t answer = qor::NullAsNotFound(provider->FindDescriptor(serId, &descriptor), descriptor);
    if (qor::failed(answer)) throw qor::CheckResultFailedException(source_file, find_failed_line, answer);
    return qor::string8_t(descriptor->name);
  } catch (const std::exception&) {
    qor::HandleCurrentException(locator, nullptr);
  }
  return qor::string8_t(no_name);
}

qor::string8_t GetStructNameWithId(qor::IServiceLocator* locator, uint32_t serId) {
  qor::string8_t text = GetStructName(locator, serId);
  text.append(" (0x");
  // The id is padded to width 8 with '0'. For example, serId 0x1A2B gives "Name (0x00001a2b)", and
  // the fallback name gets the same suffix.
  const qor::text::hex_value_t id(serId, 8, '0');
  qor::text::format_to(text, id.spec, id.value);
  text.append(")");
  return text;
}

}  // namespace meta::helpers
