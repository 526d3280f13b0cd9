#include "components/compatibility_layer/tollen/tq_qor_strings.h"

#include <utility>

#include "qor/tollen/root.h"

namespace tq_qor {
namespace {

qor::result_t Import(const void* text, uint32_t codePage, cStringObj& target) noexcept {
  cStringObj imported;
  const qor::result_t result = imported.assign(text, codePage);
  if (qor::succeeded(result)) target = std::move(imported);
  return result;
}

}  // namespace

void ToQorString(const cStringObj& source, qor::string16_t& target) { target = source.ToString16(); }

void ToQorString8(const cStringObj& source, qor::string8_t& target) { target = source.ToString8(); }

qor::result_t ToTollenString(const qor::string16_t& source, cStringObj& target) noexcept {
  return Import(source.c_str(), tollen::code_pages::utf16, target);
}

qor::result_t AssignTollenString(const qor::string8_t& source, cStringObj& target) noexcept {
  return Import(source.c_str(), tollen::code_pages::string8, target);
}

}  // namespace tq_qor
