#include "qorhost/settings_customizer.h"

namespace qorhost {

qor::result_t SettingsCustomizer::CheckApplySettings(const qor::any_struct_t&, dremo_settings_compatibility::SettingsType) {
  ++calls_;
  return answer_;
}

qor::result_t SettingsCustomizer::CheckApplyTaskSettings(const qor::string8_t&, const qor::any_struct_t&) {
  ++calls_;
  return answer_;
}

qor::result_t SettingsCustomizer::FilterTaskList(qor::types::vector_t<dremo_settings_compatibility::TaskInfo>&) {
  ++calls_;
  return answer_;
}

qor::result_t SettingsCustomizer::FilterSupportedSettings(
    qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>&, dremo_settings_compatibility::SettingsType) {
  ++calls_;
  return answer_;
}

}  // namespace qorhost
