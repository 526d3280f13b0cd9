#include "components/compatibility_layer/tollen/tq_qor_strings.h"

#include <algorithm>
#include <new>
#include <utility>

#include "qor/exception/exception.h"
#include "qor/tollen/root.h"

namespace tq_qor {
namespace {

// The product's string takes 0-terminated text: a text with an inner zero unit would arrive
// cut short at it, so it is refused whole instead.
template <typename Unit>
qor::result_t Import(const qor::types::basic_string_t<Unit>& source, uint32_t codePage, cStringObj& target) noexcept {
  if (std::find(source.begin(), source.end(), Unit{0}) != source.end()) return qor::results::invalid_argument;
  cStringObj imported;
  const qor::result_t result = imported.assign(source.c_str(), codePage);
  if (qor::succeeded(result)) target = std::move(imported);
  return result;
}

}  // namespace

void ToQorString(const cStringObj& source, qor::string16_t& target) { target = source.ToString16(); }

void ToQorString8(const cStringObj& source, qor::string8_t& target) { target = source.ToString8(); }

qor::result_t ToTollenString(const qor::string16_t& source, cStringObj& target) noexcept {
  return Import(source, tollen::code_pages::utf16, target);
}

qor::result_t AssignTollenString(const qor::string8_t& source, cStringObj& target) noexcept {
  return Import(source, tollen::code_pages::string8, target);
}

qor::string16_t ToQorString(const cStringObj& source) { return source.ToString16(); }

cStringObj ToTollenString(const qor::string16_t& source) {
  cStringObj converted;
  const qor::result_t result = ToTollenString(source, converted);
  if (result == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(result)) throw qor::ResultCodeException(result);
  return converted;
}

}  // namespace tq_qor
