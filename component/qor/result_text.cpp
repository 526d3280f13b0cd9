/*
 * Maps result codes to constant texts. Each facility's codes sit in a table that FindText
 * searches, and each public function picks the table and the text a missing code gets.
 * GetResultText and GetHostBlockTextFunction choose by the facility, bits 16-30 of the code.
 */
#include "qor/result_text.h"

#include <algorithm>

#include "qor/detail/result_tables.h"

namespace qor {
namespace {

constexpr char unknown_result_code[] = "Unknown result code";
constexpr result_text_t no_text{nullptr, 0};

template <size_t N>
constexpr result_text_t text_of(const char (&text)[N]) {
  // N counts the terminating null, so the length leaves it out: "Unknown result code" fills 20
  // bytes with its null, and its length is 19.
  return {text, N - 1};
}

constexpr char unknown_task_manager_code[] = "Unknown TaskManager result code";
constexpr char unknown_task_scheduler_code[] = "Unknown TaskScheduler result code";
constexpr char unknown_settings_manager_code[] = "Unknown SettingsManager result code";

result_text_t FindText(std::span<const detail::coded_result_text_t> table, result_t result,
                       result_text_t fallback) {
  // The code is compared as its unsigned 32-bit value, so 0x8000004C stays 0x8000004C rather than
  // becoming a negative number.
  const auto code = static_cast<uint32_t>(result);
  // lower_bound needs each table sorted by ascending code. It yields the first row not below the
  // wanted code, which must still match exactly.
  const auto row = std::lower_bound(table.begin(), table.end(), code,
                                    [](const detail::coded_result_text_t& entry, uint32_t wanted) {
                                      return entry.code < wanted;
                                    });
  return row != table.end() && row->code == code ? row->text : fallback;
}

constexpr result_text_t unknown_result_text = text_of(unknown_result_code);

}  // namespace

result_text_t GetResultText(result_t result) noexcept {
  switch (result_facility(result)) {
    case facilities::framework:
      return GetFrameworkResultText(result);
    case facilities::platform:
      return GetPlatformResultText(result);
    // The Win32 facility and the host's facilities also land here and get the generic text.
    default:
      return unknown_result_text;
  }
}

result_text_t GetFrameworkResultText(result_t result) noexcept {
  return FindText(detail::framework_result_texts, result, unknown_result_text);
}

result_text_t GetPlatformResultText(result_t result) noexcept {
  return FindText(detail::platform_result_texts, result, unknown_result_text);
}

result_text_t GetServiceManagerResultText(result_t result) noexcept {
  // A service-manager code without a row answers a null text of length 0, which writes as nothing.
  return FindText(detail::service_manager_result_texts, result, no_text);
}

result_text_t GetTaskManagerResultText(result_t result) noexcept {
  return FindText(detail::task_manager_result_texts, result, text_of(unknown_task_manager_code));
}

result_text_t GetTaskSchedulerResultText(result_t result) noexcept {
  return FindText(detail::task_scheduler_result_texts, result, text_of(unknown_task_scheduler_code));
}

result_text_t GetSettingsManagerResultText(result_t result) noexcept {
  return FindText(detail::settings_manager_result_texts, result, text_of(unknown_settings_manager_code));
}

// Example: for 0xA6410005 the facility is (0xA6410005 >> 16) & 0x7FFF = 0x2641, so the
// task-manager function is returned.
result_text_function_t GetHostBlockTextFunction(result_t result) noexcept {
  switch (result_facility(result)) {
    case facilities::task_manager:
      return &GetTaskManagerResultText;
    case facilities::task_scheduler:
      return &GetTaskSchedulerResultText;
    case facilities::settings_manager:
      return &GetSettingsManagerResultText;
    case facilities::service_manager:
      return &GetServiceManagerResultText;
    default:
      return nullptr;
  }
}

}  // namespace qor
