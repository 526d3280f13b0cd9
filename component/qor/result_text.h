#pragma once

#include <cstddef>
#include <string_view>

#include "qor/result.h"

namespace qor {

// A constant text of a result code; a null text with length 0 means the code has none.
struct result_text_t {
  const char* text;
  size_t length;  // in bytes

  constexpr std::string_view view() const { return {text, length}; }
};

// Chooses by facility: the framework's and the platform's codes have texts, every other
// facility reads "Unknown result code".
result_text_t GetResultText(result_t result) noexcept;
// The framework's own codes; any other code reads "Unknown result code".
result_text_t GetFrameworkResultText(result_t result) noexcept;
// The platform's codes; any other code reads "Unknown result code".
result_text_t GetPlatformResultText(result_t result) noexcept;
// The host's service-manager codes; any other code has no text.
result_text_t GetServiceManagerResultText(result_t result) noexcept;
// The host's task-manager, task-scheduler and settings-manager codes; any other code of
// their facility reads "Unknown TaskManager result code", "Unknown TaskScheduler result
// code" and "Unknown SettingsManager result code".
result_text_t GetTaskManagerResultText(result_t result) noexcept;
result_text_t GetTaskSchedulerResultText(result_t result) noexcept;
result_text_t GetSettingsManagerResultText(result_t result) noexcept;

using result_text_function_t = result_text_t (*)(result_t) noexcept;
// The text function of the host's task-manager, task-scheduler, settings-manager and
// service-manager codes; null for every other facility.
result_text_function_t GetHostBlockTextFunction(result_t result) noexcept;

}  // namespace qor
