/*
 * Answers settings checks and filters with codes set beforehand, and records how it was called.
 * Every operation goes through enter, which counts calls overall and per operation name. enter
 * throws a std::runtime_error for names marked with throw_in, and otherwise returns the code set
 * for that name, either for every call or only for its nth call, falling back to answer_.
 * CheckApplySettings also logs the serId of each structure it receives, and
 * FilterSupportedSettings can trim the list to the ids given to keep_only. One mutex guards all of
 * this state.
 */
#include "qorhost/settings_customizer.h"

#include <stdexcept>

#include "qorhost/memory_failure.h"
#include "schema/structures.h"

namespace qorhost {

qor::result_t SettingsCustomizer::enter(const std::string& operation) {
  std::lock_guard lock(mutex_);
  ++calls_;
  // Calls are numbered from 1 for each operation, and a call counts even when it then throws.
  const unsigned call = ++operation_calls_[operation];
  if (throwing_.contains(operation)) throw std::runtime_error("customizer failed in " + operation);
  const auto chosen = answers_.find(operation);
  if (chosen == answers_.end()) return answer_;
  const Answer& answer = chosen->second;
  // An nth_call of 0 applies the code to every call. For example, after answer("FilterTaskList",
  // code, 2), the second call returns code and every other call returns answer_.
  return answer.nth_call == 0 || answer.nth_call == call ? answer.code : answer_;
}

qor::result_t SettingsCustomizer::CheckApplySettings(const qor::any_struct_t& settings,
                                                     dremo_settings_compatibility::SettingsType) {
  return AnswerMemoryFailure([&] {
    {
      std::lock_guard lock(mutex_);
      // A holder with no descriptor is logged as id 0.
      checked_ids_.push_back(settings.descriptor() == nullptr ? 0 : settings.get_anyptr().serId);
    }
    return enter("CheckApplySettings");
  });
}

qor::result_t SettingsCustomizer::CheckApplyTaskSettings(const qor::string8_t&, const qor::any_struct_t&) {
  return AnswerMemoryFailure([&] { return enter("CheckApplyTaskSettings"); });
}

qor::result_t SettingsCustomizer::FilterTaskList(qor::types::vector_t<dremo_settings_compatibility::TaskInfo>&) {
  return AnswerMemoryFailure([&] { return enter("FilterTaskList"); });
}

qor::result_t SettingsCustomizer::FilterSupportedSettings(
    qor::types::vector_t<dremo_settings_compatibility::SettingsInfo>& settings,
    dremo_settings_compatibility::SettingsType) {
  // The list changes only once the filtered one is whole.
  return AnswerMemoryFailure([&] {
    // enter takes the mutex itself, so it has to run before the lock below is taken.
    const qor::result_t answer = enter("FilterSupportedSettings");
    std::lock_guard lock(mutex_);
    // A failing answer, or no keep_only set, leaves the list as it was.
    if (qor::failed(answer) || !kept_) return answer;
    qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> kept;
    for (const auto& entry : settings)
      if (kept_->contains(entry.id)) kept.push_back(entry);
    // The surviving entries keep their original order. The caller's list is replaced only once
    // kept is complete.
    settings = std::move(kept);
    return answer;
  });
}

void SettingsCustomizer::answer(qor::result_t code) {
  std::lock_guard lock(mutex_);
  answer_ = code;
}

void SettingsCustomizer::answer(const std::string& operation, qor::result_t code, unsigned nth_call) {
  std::lock_guard lock(mutex_);
  answers_[operation] = {code, nth_call};
}

void SettingsCustomizer::throw_in(const std::string& operation) {
  std::lock_guard lock(mutex_);
  throwing_.insert(operation);
}

void SettingsCustomizer::keep_only(std::set<uint32_t> ids) {
  std::lock_guard lock(mutex_);
  kept_ = std::move(ids);
}

unsigned SettingsCustomizer::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<uint32_t> SettingsCustomizer::checked_ids() const {
  std::lock_guard lock(mutex_);
  return checked_ids_;
}

}  // namespace qorhost
