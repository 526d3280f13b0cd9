/*
 * Answers installation, mode and policy queries with preset values, each call taking its result
 * from enter. In all but GetMode the output is written only when that result succeeds and the
 * pointer is not null.
 */
#include "qorhost/installation_info.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t ComponentInfo::IsInstalled(const dremo_settings_compatibility::ProfileInfo&, bool* installed) {
  const qor::result_t answered = enter("IsInstalled");
  if (qor::succeeded(answered) && installed != nullptr) *installed = installed_;
  return answered;
}

qor::result_t FeatureInstallationInfo::IsFeatureInstalled(const char16_t* feature, bool* installed) {
  const qor::result_t answered = enter("IsFeatureInstalled");
  if (qor::failed(answered) || installed == nullptr) return answered;
  return AnswerMemoryFailure([&] {
    *installed = feature != nullptr && features_.count(feature) != 0;
    return answered;
  });
}

qor::result_t StandaloneModeInfo::GetStandaloneModeFlags(uint32_t* flags) {
  const qor::result_t answered = enter("GetStandaloneModeFlags");
  if (qor::succeeded(answered) && flags != nullptr) *flags = flags_;
  return answered;
}

qor::result_t PolicyState::GetState(uint32_t* state) {
  const qor::result_t answered = enter("GetState");
  if (qor::succeeded(answered) && state != nullptr) *state = state_;
  return answered;
}

qor::result_t ProductMode::GetMode(uint32_t* mode) {
  const qor::result_t answered = enter("GetMode");
  // With write_before_failing_ set, the mode is written even when the result fails.
  if ((qor::succeeded(answered) || write_before_failing_) && mode != nullptr) *mode = mode_;
  return answered;
}

}  // namespace qorhost
