#include "failure_reason.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "components/compatibility_layer/error_codes.h"
#include "qor/exception/exception.h"
#include "qor/result_text.h"
#include "qor/text/conversion.h"

namespace {

std::string Utf8(const qor::string16_t& text) {
  qor::string8_t bytes;
  if (qor::failed(qor::text::Utf16ToUtf8(text, bytes))) throw std::bad_alloc();
  return std::string(bytes.data(), bytes.size());
}

// "0x" and the eight digits of the code, " (", its text and ")", as the framework writes it.
std::string ResultText(qor::result_t result) {
  char code[11];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  return std::string(code) + " (" + std::string(qor::GetResultText(result).view()) + ")";
}

std::string Describe(const std::exception& failure) {
  if (const auto* framework = dynamic_cast<const qor::Exception*>(&failure)) {
    // The message alone when there is one: the code after it tells a person nothing more.
    return Utf8(framework->message().empty() ? framework->description() : framework->message());
  }
  if (const auto* bare = dynamic_cast<const qor::exception*>(&failure)) {
    const std::string message = bare->data() ? std::string(bare->data()->message.view()) : std::string();
    return (message.empty() ? "" : message + ": ") + ResultText(bare->result());
  }
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return "out of memory";
  // Another module's exceptions are of types of their own: their text up to its first line.
  const std::string_view text = failure.what();
  return std::string(text.substr(0, text.find('\n')));
}

std::string Printable(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line.push_back(c);
      continue;
    }
    char escaped[7];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
    line += escaped;
  }
  return line;
}

}  // namespace

std::string FailureReason(const std::exception& failure) {
  try {
    return Printable(Describe(failure));
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

bool IsOutOfMemoryReason(const std::string& reason) {
  const qor::string8_t described = error_codes::DescribeResult(qor::results::out_of_memory).ToString();
  return reason == "std::bad_alloc" || reason == "bad alloc" ||
         reason.ends_with(std::string_view(described.data(), described.size()));
}
