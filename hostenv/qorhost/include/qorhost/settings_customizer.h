#pragma once

#include "components/compatibility_layer/settings_customizer.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's customizer of the installed edition: every check and filter answers the same
// chosen code (0, letting everything pass, until told otherwise) and changes nothing.
class SettingsCustomizer final : public RefCounted<SettingsCustomizer, ISettingsCustomizer> {
 public:
  qor::result_t QOR_CALL CheckApplySettings(const qor::any_struct_t& settings,
                                            dremo_settings_compatibility::SettingsType type) override;
  qor::result_t QOR_CALL CheckApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL FilterTaskList(qor::types::vector_t<dremo_settings_compatibility::TaskInfo>& tasks) override;
  qor::result_t QOR_CALL FilterSupportedSettings(
      qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& settings,
      dremo_settings_compatibility::SettingsType type) override;

  void answer(qor::result_t code) { answer_ = code; }
  unsigned calls() const { return calls_; }

 private:
  ~SettingsCustomizer() override = default;
  friend class RefCounted<SettingsCustomizer, ISettingsCustomizer>;

  qor::result_t answer_ = qor::results::ok;
  unsigned calls_ = 0;
};

}  // namespace qorhost
