#include "qor/tollen_result.h"

namespace tq_qor {
namespace {

constexpr tollen_error_t tollen_false = 3;
constexpr tollen_error_t tollen_not_found = static_cast<tollen_error_t>(0x800000C5u);
constexpr tollen_error_t tollen_not_initialized = static_cast<tollen_error_t>(0x800000C2u);
constexpr tollen_error_t tollen_already_exists = static_cast<tollen_error_t>(0x800000D1u);
constexpr tollen_error_t tollen_ok = 1;
constexpr tollen_error_t tollen_ok_alternative = 2;
constexpr tollen_error_t tollen_invalid_argument = static_cast<tollen_error_t>(0x80000046u);
constexpr tollen_error_t tollen_object_not_found = static_cast<tollen_error_t>(0x8000D002u);

}  // namespace

tollen_error_t QorResultToTollenError(qor::result_t result) noexcept {
  namespace results = qor::results;
  switch (result) {
    case results::false_:
      return tollen_false;
    case results::not_found:
    case results::file_not_found:
    case results::path_not_found:
      return tollen_not_found;
    case results::not_initialized:
      return tollen_not_initialized;
    case results::already_exists:
      return tollen_already_exists;
    default:
      return result;
  }
}

qor::result_t TollenErrorToQorResult(tollen_error_t error) noexcept {
  switch (error) {
    case tollen_ok:
    case tollen_ok_alternative:
      return qor::results::ok;
    case tollen_false:
      return qor::results::false_;
    case tollen_invalid_argument:
      return qor::results::invalid_argument;
    case tollen_not_initialized:
      return qor::results::not_initialized;
    case tollen_not_found:
    case tollen_object_not_found:
      return qor::results::not_found;
    case tollen_already_exists:
      return qor::results::already_exists;
    default:
      return error;
  }
}

}  // namespace tq_qor
