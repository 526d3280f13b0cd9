/*
 * Converts result codes of the current framework into the older framework's error codes for
 * callbacks that must answer in its terms. A few results map onto one older error each, and every
 * other code passes through unchanged.
 */
#include "qor/tollen_result.h"

namespace tq_qor {
namespace {

constexpr tollen_error_t tollen_false = 3;
constexpr tollen_error_t tollen_not_found = static_cast<tollen_error_t>(0x800000C5u);
constexpr tollen_error_t tollen_not_initialized = static_cast<tollen_error_t>(0x800000C2u);
constexpr tollen_error_t tollen_already_exists = static_cast<tollen_error_t>(0x800000D1u);

}  // namespace

tollen_error_t QorResultToTollenError(qor::result_t result) noexcept {
  namespace results = qor::results;
  switch (result) {
    case results::false_:
      return tollen_false;
    // All three not-found results become the one older not-found error, so the older side cannot
    // tell them apart.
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

}  // namespace tq_qor
