/*
 * Supplies texts for compatibility result codes and formats any result as its hex code plus a
 * description from the text function that fits its facility.
 */
#include "components/compatibility_layer/error_codes.h"

#include <cstdio>
#include <string_view>

namespace error_codes {

namespace {

// Ordered as the codes from eConversionFailed upward: entry i describes eConversionFailed + i.
constexpr std::string_view compatibility_texts[] = {
    "Conversion failed",
    "Not supported or not installed",
    "Compatibility specific not found",
    "Compatibility specific MetaInfo not found",
    "Operation not compatible",
};
constexpr std::string_view unknown_compatibility_text = "Unknown compatibility result code";

constexpr qor::result_text_t text_of(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

qor::result_text_t GetCompatibilityResultText(qor::result_t result) noexcept {
  // Unsigned subtraction makes codes below eConversionFailed wrap to large indices, so they also
  // fall to the unknown text.
  const uint32_t index = static_cast<uint32_t>(result) - static_cast<uint32_t>(eConversionFailed);
  if (index < std::size(compatibility_texts)) return text_of(compatibility_texts[index]);
  return text_of(unknown_compatibility_text);
}

// Compatibility results use the table here, others the host block's text function when
// GetHostBlockTextFunction returns one, else the generic result text.
DescribeResult::DescribeResult(qor::result_t result) noexcept : code(result), text(&qor::GetResultText) {
  if (qor::result_facility(result) == qor::facilities::compatibility) {
    text = &GetCompatibilityResultText;
  } else if (const qor::result_text_function_t block_text = qor::GetHostBlockTextFunction(result)) {
    text = block_text;
  }
}

qor::string8_t DescribeResult::ToString() const {
  char digits[11];
  // "0x" and eight hex digits fill ten characters plus the terminating zero.
  std::snprintf(digits, sizeof digits, "0x%08x", static_cast<uint32_t>(code));
  qor::string8_t description(digits);
  const qor::result_text_t described = text(code);
  if (described.text != nullptr && described.length != 0) {
    description.append(" (");
    description.append(described.text, static_cast<uint32_t>(described.length));
    description.append(")");
  }
  return description;
}

}  // namespace error_codes
