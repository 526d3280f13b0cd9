#include "qor/result_text.h"

#include <algorithm>

#include "qor/detail/result_tables.h"

namespace qor {
namespace {

constexpr char unknown_result_code[] = "Unknown result code";
constexpr result_text_t unknown_result_text{unknown_result_code, sizeof(unknown_result_code) - 1};
constexpr result_text_t no_text{nullptr, 0};

result_text_t FindText(std::span<const detail::coded_result_text_t> table, result_t result,
                       result_text_t fallback) {
  const auto code = static_cast<uint32_t>(result);
  const auto row = std::lower_bound(table.begin(), table.end(), code,
                                    [](const detail::coded_result_text_t& entry, uint32_t wanted) {
                                      return entry.code < wanted;
                                    });
  return row != table.end() && row->code == code ? row->text : fallback;
}

}  // namespace

result_text_t GetResultText(result_t result) noexcept {
  switch (result_facility(result)) {
    case facilities::framework:
      return GetFrameworkResultText(result);
    case facilities::platform:
      return GetPlatformResultText(result);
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
  return FindText(detail::service_manager_result_texts, result, no_text);
}

}  // namespace qor
