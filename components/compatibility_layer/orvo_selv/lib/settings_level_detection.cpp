/*
 * Decides which settings level a settings structure corresponds to. When the host reports its
 * policy as active, GetLevelBySettings looks up the settings' dependent profiles through the
 * compatibility facade and reads the level of the first one's policy through the task manager.
 * When the policy is inactive, the profile list is empty or the level is not mandatory,
 * FindLevelByComparison asks the caller's adjuster for each preset level and compares the result
 * with the settings. A process-wide guard, made on first use, stops a thread from entering the
 * comparison while it is already inside one.
 */
#include "settings_level_detection.h"

#include <windows.h>

#include <new>
#include <unordered_set>
#include <vector>

#include "components/compatibility_layer/installation_info.h"
#include "components/compatibility_layer/settings_compatibility_facade.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/meta/struct_name.h"
#include "qor/objclient.h"
#include "qor/tollen/task_manager.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_stream.h"
#include "schema/structures.h"
#include "settings_comparer.h"
#include "settings_support.h"

namespace compatibility_layer {

namespace {

// The file name and positions below are reported in the check failures thrown in this file.
constexpr const char* levels_file = "components/compatibility_layer/orvo_selv/lib/settings_by_level";
constexpr int32_t policy_state_line = 64;
constexpr int32_t policy_state_call_line = 66;
constexpr int32_t facade_line = 92;
constexpr int32_t task_manager_call_line = 140;
constexpr int32_t task_manager_line = 141;
constexpr int32_t supported_line = 158;
constexpr int32_t policy_read_line = 118;
constexpr int32_t unlock_line = 200;
constexpr const char* succeeded_check = "QOR_SUCCEEDED(_result)";
constexpr const char* trace_prefix = "compatibility_layer::GetLevelBySettings";
constexpr int32_t method_level = 700;
constexpr int32_t detail_level = 800;
// 3 is the answer when no preset matches and for unknown product levels; the presets compared are
// levels 0 to 2.
constexpr uint32_t no_matching_level = 3;
constexpr uint32_t preset_levels = 3;
// What the task manager fills of a profile's settings for a policy read.
constexpr uint32_t profile_settings_request = 151;

// Threads inside a comparison. The critical section is held only while the set changes.
class ReentranceGuard {
 public:
  ReentranceGuard() noexcept { InitializeCriticalSection(&section_); }
  ~ReentranceGuard() { DeleteCriticalSection(&section_); }
  ReentranceGuard(const ReentranceGuard&) = delete;
  ReentranceGuard& operator=(const ReentranceGuard&) = delete;

  // False when the thread is already inside.
  bool Lock(uint32_t thread) {
    EnterCriticalSection(&section_);
    bool inserted = false;
    // The insert runs inside try so that the critical section is left before an exception such as
    // a failed allocation propagates; otherwise other threads would block on the section.
    try {
      inserted = threads_.insert(thread).second;
    } catch (...) {
      LeaveCriticalSection(&section_);
      throw;
    }
    LeaveCriticalSection(&section_);
    return inserted;
  }
  void Unlock(uint32_t thread) {
    EnterCriticalSection(&section_);
    const bool erased = threads_.erase(thread) != 0;
    LeaveCriticalSection(&section_);
    // The failure is thrown only after the section is left, and only for a thread that was not in
    // the set.
    if (!erased) throw qor::CheckFailedException(levels_file, unlock_line) << "Already unlocked";
  }

 private:
  CRITICAL_SECTION section_;
  std::unordered_set<uint32_t> threads_;
};

// Made at the first comparison rather than while the module loads, where a critical section
// that memory cannot take has no caller to answer.
ReentranceGuard& Guard() {
  static ReentranceGuard guard;
  return guard;
}

// Releases the thread's place in the guard when the comparison ends, also by exception.
class GuardedThread {
 public:
  GuardedThread(ReentranceGuard& g, uint32_t thread) noexcept : guard_(g), thread_(thread) {}
  GuardedThread(const GuardedThread&) = delete;
  GuardedThread& operator=(const GuardedThread&) = delete;
  // noexcept(false) lets the "Already unlocked" failure of Unlock leave the destructor.
  ~GuardedThread() noexcept(false) { guard_.Unlock(thread_); }

 private:
  ReentranceGuard& guard_;
  uint32_t thread_;
};

uint32_t SettingsIdOf(const qor::any_struct_t& settings) noexcept {
  // A holder without a descriptor gives 0 instead of reading its pointer.
  return settings.descriptor() == nullptr ? 0 : settings.get_anyptr().serId;
}

TollenTaskManager* ObtainTaskManager(qor::IServiceLocator* locator) {
  const auto provider = qor::GetInterface<ITaskManagerProvider>(locator);
  // A missing provider and a failed call report the same position; a null manager from a
  // successful call is reported at a separate one.
  if (!provider) throw qor::CheckFailedException(levels_file, task_manager_call_line);
  TollenTaskManager* taskManager = nullptr;
  const qor::result_t answered = provider->GetTaskManager(&taskManager);
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(levels_file, task_manager_call_line, succeeded_check, answered);
  if (taskManager == nullptr) throw qor::CheckFailedException(levels_file, task_manager_line);
  return taskManager;
}

std::vector<qor::string8_t> GetDependentProfileNames(dremo_settings_compatibility::ISettingsCompatibilityFacade& facade,
                                                     uint32_t settingsId,
                                                     dremo_settings_compatibility::SettingsType type) {
  qor::types::vector_t<dremo_settings_compatibility::SettingsInfo> supported;
  const qor::result_t listed = facade.GetSupportedSettings(&supported, type);
  if (qor::failed(listed)) throw qor::CheckResultFailedException(levels_file, supported_line, succeeded_check, listed);
  std::vector<qor::string8_t> names;
  // Only the first entry with the id counts; the result is empty when the id is not listed or its
  // entry has no dependent profiles.
  for (const auto& entry : supported) {
    if (entry.id != settingsId) continue;
    for (const auto& profile : entry.dependentProfiles) names.push_back(profile.name);
    break;
  }
  return names;
}

}  // namespace

uint32_t ToSettingsLevel(int32_t productLevel) noexcept {
  // Example: a policy level of -2 gives 4, while 1 and every other unlisted value give 3.
  switch (productLevel) {
    case 0:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case -2:
      return 4;
    default:
      return no_matching_level;
  }
}

bool IsPolicyActive(qor::IServiceLocator* locator) {
  try {
    const auto state = qor::GetInterface<IPolicyState>(locator);
    if (!state) throw qor::CheckFailedException(levels_file, policy_state_line);
    // Starting at 2 means a call that succeeds without writing the value reads as inactive; only
    // state 0 counts as active.
    uint32_t value = 2;
    const qor::result_t answered = state->GetState(&value);
    if (qor::failed(answered))
      throw qor::CheckResultFailedException(levels_file, policy_state_call_line, succeeded_check, answered);
    return value == 0;
  } catch (...) {
    // Lack of memory leaves as bad_alloc; any other failure is traced and reported as an inactive
    // policy, which sends GetLevelBySettings to the comparison.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, "[compatibility_layer::IsPolicyActive] ");
    return false;
  }
}

uint32_t FindLevelByComparison(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                               const LevelAdjuster& adjust) {
  const auto tracer = qor::GetInterface<qor::ITracer>(locator);
  const uint32_t thread = GetCurrentThreadId();
  ReentranceGuard& guard = Guard();
  if (!guard.Lock(thread)) {
    qor::trace_parts(tracer.get(), detail_level, trace_prefix, " Reentrance guard");
    // The return comes before GuardedThread exists, so a refused nested call does not remove the
    // entry belonging to its own outer comparison.
    return no_matching_level;
  }
  GuardedThread inside(guard, thread);
  uint32_t found = no_matching_level;
  // Example: settings equal to level 1's preset but not to level 0's make the adjuster run for 0
  // and 1, and the answer is 1; level 2 is never built.
  for (uint32_t level = 0; level < preset_levels; ++level) {
    qor::trace_parts(tracer.get(), detail_level, trace_prefix, " compare with level ", level);
    const qor::any_struct_t adjusted = adjust(level);
    if (SettingsComparer::CompareSettings(locator, settings, adjusted)) {
      found = level;
      break;
    }
  }
  qor::trace_parts(tracer.get(), detail_level, trace_prefix, " returning level ", found);
  return found;
}

uint32_t GetLevelBySettings(qor::IServiceLocator* locator, const qor::any_struct_t& settings,
                            dremo_settings_compatibility::SettingsType type, const LevelAdjuster& adjust) {
  const auto tracer = qor::GetInterface<qor::ITracer>(locator);
  if (!IsPolicyActive(locator)) return FindLevelByComparison(locator, settings, adjust);
  qor::trace_parts(tracer.get(), method_level, trace_prefix, " policy is active - trying to get level from policy.");
  const uint32_t settingsId = SettingsIdOf(settings);

  qor::objptr_t<dremo_settings_compatibility::ISettingsCompatibilityFacade> facade;
  const qor::result_t found = qor::TryGetInterface(locator, facade);
  // A failed look-up and a look-up that returns no facade both fail at the facade position, the
  // second with the no-interface result.
  if (qor::failed(found)) throw qor::CheckResultFailedException(levels_file, facade_line, succeeded_check, found);
  if (!facade) throw qor::CheckResultFailedException(levels_file, facade_line, qor::results::no_interface);
  ThrowIfSettingsNotSupported(settingsId, type, *facade);
  qor::trace_parts(tracer.get(), detail_level, trace_prefix, " settings structure = ",
                 meta::helpers::GetStructName(locator, settingsId));

  // The task manager is obtained before the profile names, so a missing manager fails the call
  // even where the comparison would have followed.
  TollenTaskManager* taskManager = ObtainTaskManager(locator);
  const std::vector<qor::string8_t> names = GetDependentProfileNames(*facade, settingsId, type);
  if (names.empty()) return FindLevelByComparison(locator, settings, adjust);
  qor::trace_parts(tracer.get(), detail_level, trace_prefix, " dependent profile = ", names.front());

  // Only the first dependent profile's policy is read.
  cTmProfileSettings policy(profile_settings_request);
  const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager->GetProfileInfo(names.front().c_str(), &policy));
  if (qor::failed(read)) throw qor::CheckResultFailedException(levels_file, policy_read_line, succeeded_check, read);
  const uint32_t levelField = policy.FindFieldIndexByName("level");
  // A policy without a level field, or one that leaves the level optional, falls back to the
  // comparison.
  if (levelField == tq::PolicyBits::no_field || !policy.m_mandatoryMask.Test(levelField))
    return FindLevelByComparison(locator, settings, adjust);
  // Example: a mandatory policy level of 3 answers settings level 2.
  return ToSettingsLevel(policy.m_level);
}

}  // namespace compatibility_layer
