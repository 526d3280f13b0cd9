/*
 * Builds the UTF-16 message of a time-conversion failure from two byte strings and throws
 * TimeSystemError with it.
 */
#include "qor/datetime_error.h"

#include "qor/exception/exception.h"
#include "qor/types/string.h"

namespace qor::datetime {
namespace {

// The framework's date-time header, where these failures are raised.
constexpr const char* datetime_source = "datetime";

}  // namespace

void ThrowTimeSystemError(result_t result, std::string_view prefix, std::string_view detail, int line) {
  string16_t message;
  message.reserve(static_cast<string16_t::size_type>(prefix.size() + detail.size()));
  for (std::string_view part : {prefix, detail}) {
    // Each byte is widened on its own through unsigned char, so a byte above 0x7F becomes the code
    // unit of the same value; nothing is decoded as UTF-8.
    for (char unit : part) message.push_back(static_cast<char16_t>(static_cast<unsigned char>(unit)));
  }
  throw TimeSystemError(result, message, datetime_source, line);
}

}  // namespace qor::datetime
