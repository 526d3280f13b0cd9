#pragma once

// The tables behind the result texts and the Win32 mapping. They are generated from the
// data files next to the runtime's sources, each sorted by its key.
#include <cstdint>
#include <span>

#include "qor/result_text.h"

namespace qor::detail {

struct coded_result_text_t {
  uint32_t code;
  result_text_t text;
};

struct win32_error_result_t {
  uint32_t error;
  result_t result;
};

extern const std::span<const coded_result_text_t> framework_result_texts;
extern const std::span<const coded_result_text_t> platform_result_texts;
extern const std::span<const coded_result_text_t> service_manager_result_texts;
extern const std::span<const coded_result_text_t> task_manager_result_texts;
extern const std::span<const coded_result_text_t> task_scheduler_result_texts;
extern const std::span<const coded_result_text_t> settings_manager_result_texts;
extern const std::span<const win32_error_result_t> win32_error_results;

}  // namespace qor::detail
