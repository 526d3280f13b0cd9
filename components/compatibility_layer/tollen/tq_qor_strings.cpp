#include "components/compatibility_layer/tollen/tq_qor_strings.h"

#include <algorithm>
#include <new>
#include <utility>

#include "qor/exception/exception.h"
#include "qor/tollen/root.h"

namespace tq_qor {
namespace {

// The product's string ends at its first zero unit, so that is where the import stops.
// Whether zeros may come before the end of the text is the caller's to decide. The target's
// former text is wiped once the new one is in place: it may have been a secret.
template <typename Unit>
qor::result_t Import(const qor::types::basic_string_t<Unit>& source, uint32_t codePage, cStringObj& target) noexcept {
  cStringObj imported;
  const qor::result_t result = imported.assign(source.c_str(), codePage);
  if (qor::failed(result)) return result;
  target.SecureClear();
  target = std::move(imported);
  return result;
}

// Zero units with only zeros after them are a terminator or padding; one with text after it
// would leave that text behind.
template <typename Unit>
bool HoldsTextAfterAZero(const qor::types::basic_string_t<Unit>& source) noexcept {
  const auto zero = std::find(source.begin(), source.end(), Unit{0});
  return std::find_if(zero, source.end(), [](Unit unit) { return unit != Unit{0}; }) != source.end();
}

template <typename Unit>
qor::result_t ImportWhole(const qor::types::basic_string_t<Unit>& source, uint32_t codePage,
                          cStringObj& target) noexcept {
  if (HoldsTextAfterAZero(source)) return qor::results::invalid_argument;
  return Import(source, codePage, target);
}

cStringObj ThrowIfFailed(qor::result_t result, cStringObj&& converted) {
  if (result == qor::results::out_of_memory) throw std::bad_alloc();
  if (qor::failed(result)) throw qor::ResultCodeException(result);
  return std::move(converted);
}

}  // namespace

void ToQorString(const cStringObj& source, qor::string16_t& target) { target = source.ToString16(); }

void ToQorString8(const cStringObj& source, qor::string8_t& target) { target = source.ConvertToString8(); }

qor::result_t ToTollenString(const qor::string16_t& source, cStringObj& target) noexcept {
  return ImportWhole(source, tollen::code_pages::utf16, target);
}

qor::result_t AssignTollenString(const qor::string8_t& source, cStringObj& target) noexcept {
  return ImportWhole(source, tollen::code_pages::string8, target);
}

qor::result_t ToTollenStringUpToFirstZero(const qor::string16_t& source, cStringObj& target) noexcept {
  return Import(source, tollen::code_pages::utf16, target);
}

qor::result_t AssignTollenStringUpToFirstZero(const qor::string8_t& source, cStringObj& target) noexcept {
  return Import(source, tollen::code_pages::string8, target);
}

qor::string16_t ToQorString(const cStringObj& source) { return source.ToString16(); }

cStringObj ToTollenString(const qor::string16_t& source) {
  cStringObj converted;
  const qor::result_t result = ToTollenString(source, converted);
  return ThrowIfFailed(result, std::move(converted));
}

cStringObj ToTollenStringUpToFirstZero(const qor::string16_t& source) {
  cStringObj converted;
  const qor::result_t result = ToTollenStringUpToFirstZero(source, converted);
  return ThrowIfFailed(result, std::move(converted));
}

}  // namespace tq_qor
