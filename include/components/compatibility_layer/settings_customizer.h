#pragma once

// The host's customizer of the installed edition: it may refuse settings and narrow lists.
#include "components/compatibility_layer/settings_type.h"
#include "qor/any_struct.h"
#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

namespace dremo_settings_compatibility {
struct SettingsInfo;
struct TaskInfo;
}  // namespace dremo_settings_compatibility

// Each operation answers a result code: a failure code refuses the request with that code;
// 0 and any other success code (such as 1, "False") let it pass.
struct ISettingsCustomizer : qor::IObject {
  static constexpr uint32_t iid = 0x0496d9d4u;

  virtual qor::result_t QOR_CALL CheckApplySettings(const qor::any_struct_t& settings,
                                                    dremo_settings_compatibility::SettingsType type) = 0;
  virtual qor::result_t QOR_CALL CheckApplyTaskSettings(const qor::string8_t& taskId,
                                                        const qor::any_struct_t& settings) = 0;
  virtual qor::result_t QOR_CALL FilterTaskList(
      qor::types::vector_t<dremo_settings_compatibility::TaskInfo>& tasks) = 0;
  virtual qor::result_t QOR_CALL FilterSupportedSettings(
      qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& settings,
      dremo_settings_compatibility::SettingsType type) = 0;
};
