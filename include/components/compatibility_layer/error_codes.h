#pragma once

// The compatibility result codes and the description of a result code in failure texts.
#include <cstdint>

#include "qor/result.h"
#include "qor/result_text.h"
#include "qor/types/string.h"

namespace error_codes {

constexpr qor::result_t eConversionFailed = qor::make_result(0xA07F0001);
constexpr qor::result_t eNotSupportedOrNotInstalled = qor::make_result(0xA07F0002);
constexpr qor::result_t eCompatibilitySpecificNotFound = qor::make_result(0xA07F0003);
constexpr qor::result_t eCompatibilitySpecificMetaInfoNotFound = qor::make_result(0xA07F0004);
constexpr qor::result_t eOperationNotCompatible = qor::make_result(0xA07F0005);

// The texts of the compatibility facility; any other code of it reads "Unknown compatibility
// result code".
qor::result_text_t GetCompatibilityResultText(qor::result_t result) noexcept;

// A code with the text function of its facility: the compatibility texts for facility
// 0x207F, the host's task-manager, task-scheduler, settings-manager and service-manager texts
// for 0x2641 to 0x2644, the framework's chooser for every other.
struct DescribeResult {
  explicit DescribeResult(qor::result_t code) noexcept;

  // "0x", the code as eight lower-case hexadecimal digits and, when the text function has a
  // text, " (" text ")". Throws std::bad_alloc when memory runs out.
  qor::string8_t ToString() const;

  qor::result_t code;
  qor::result_text_t (*text)(qor::result_t) noexcept;
};

}  // namespace error_codes
