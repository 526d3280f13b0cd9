#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/compatibility_layer/settings_customizer.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's customizer of the installed edition: every check and filter answers a chosen
// code (0, letting everything pass, until told otherwise), per operation when a test picks
// one. The supported-settings filter keeps only the chosen ids once a test chooses them. An
// operation can also be made to throw, as a faulty customizer would.
class SettingsCustomizer final : public RefCounted<SettingsCustomizer, ISettingsCustomizer> {
 public:
  qor::result_t QOR_CALL CheckApplySettings(const qor::any_struct_t& settings,
                                            dremo_settings_compatibility::SettingsType type) override;
  qor::result_t QOR_CALL CheckApplyTaskSettings(const qor::string8_t& taskId, const qor::any_struct_t& settings) override;
  qor::result_t QOR_CALL FilterTaskList(qor::types::vector_t<dremo_settings_compatibility::TaskInfo>& tasks) override;
  qor::result_t QOR_CALL FilterSupportedSettings(
      qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& settings,
      dremo_settings_compatibility::SettingsType type) override;

  // Every operation's answer.
  void answer(qor::result_t code);
  // One operation's answer, named as in the interface; for CheckApplySettings it may be
  // limited to its nth call (1 the first).
  void answer(const std::string& operation, qor::result_t code, unsigned nth_call = 0);
  // The operation throws std::runtime_error.
  void throw_in(const std::string& operation);
  void keep_only(std::set<uint32_t> ids);

  unsigned calls() const;
  // The settings id of each structure CheckApplySettings was asked about, in order.
  std::vector<uint32_t> checked_ids() const;

 private:
  ~SettingsCustomizer() override = default;
  friend class RefCounted<SettingsCustomizer, ISettingsCustomizer>;

  qor::result_t enter(const std::string& operation);

  mutable std::mutex mutex_;
  qor::result_t answer_ = qor::results::ok;
  struct Answer {
    qor::result_t code;
    unsigned nth_call;
  };
  std::map<std::string, Answer> answers_;
  std::map<std::string, unsigned> operation_calls_;
  std::set<std::string> throwing_;
  std::optional<std::set<uint32_t>> kept_;
  std::vector<uint32_t> checked_ids_;
  unsigned calls_ = 0;
};

}  // namespace qorhost
