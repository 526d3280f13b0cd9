/*
 * Keeps the "Protection" and "Controls" container profiles in step with their child profiles
 * through the task manager. One path makes each container enabled exactly when at least one child
 * is, re-reading children's settings until an enabled one is found. The other path enables a
 * container that is off when a named child is listed in it as disabled. Both read "Protection"
 * first, where a failed read throws, and read "Controls" only as optional. Failed task manager
 * calls throw check exceptions tagged with this file's line constants, and a null task manager is
 * rejected before anything is read.
 */
#include "common/container_profiles_helpers.h"

#include <cstring>

#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_scope.h"
#include "qor/trace/trace_stream.h"

namespace lumdal_common::container_profile_helpers {
namespace {

constexpr const char source_file[] = "include/common/container_profiles_helpers";
// Values reported as the line in check exceptions. Each null task manager check and each
// Protection read shares its number among several functions, so the number alone does not tell
// which function failed.
constexpr int32_t child_read_line = 40;
constexpr int32_t set_enabled_line = 65;
constexpr int32_t enable_container_line = 87;
constexpr int32_t recompute_without_task_manager_line = 97;
constexpr int32_t recompute_protection_read_line = 104;
constexpr int32_t enable_without_task_manager_line = 116;
constexpr int32_t enable_protection_read_line = 123;

constexpr int32_t trace_level = 700;
constexpr const char protection[] = "Protection";
constexpr const char controls[] = "Controls";

// Request mask written into each child's settings before those settings are read back in
// AreAnyChildrenEnabled.
constexpr uint32_t child_check_mask = 0x40;

constexpr const char are_any_prefix[] = "[lumdal_common::container_profile_helpers::detail::AreAnyChildrenEnabled] ";
constexpr const char set_enabled_prefix[] =
    "[lumdal_common::container_profile_helpers::detail::SetEnabledForContainerProfile] ";
constexpr const char enable_if_prefix[] =
    "[lumdal_common::container_profile_helpers::detail::EnableContainerProfileIfChildEnabled] ";

const char* State(bool enabled) { return enabled ? "enabled" : "disabled"; }
const char* YesNo(bool value) { return value ? "yes" : "no"; }
// Only the value 1 counts as enabled; any other value reads as disabled.
bool IsEnabled(const cTmProfileSettings& settings) { return settings.m_enabled == 1; }

// Throws on any failed result, naming this file and the given line; succeeded results pass
// through.
void Check(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(source_file, line, result);
}

qor::result_t EnableProfile(TollenTaskManager* taskManager, const char* name, bool enabled) {
  return tq_qor::TollenErrorToQorResult(taskManager->EnableProfile(name, enabled, 0, 0));
}

qor::result_t ReadContainer(TollenTaskManager* taskManager, const char* name, cTmProfileTree& tree) {
  return tq_qor::TollenErrorToQorResult(taskManager->GetProfileInfo(name, &tree));
}

// "Controls" is optional: a failed read of it is ignored, but for memory that ran out, which
// would leave the container as it was as if the product had none. That fails the step at the
// line of its "Protection" read.
bool ReadOptionalContainer(TollenTaskManager* taskManager, const char* name, cTmProfileTree& tree, int32_t line) {
  const qor::result_t read = ReadContainer(taskManager, name, tree);
  if (read == qor::results::out_of_memory) Check(read, line);
  return qor::succeeded(read);
}

// Without a tracer the scope is left unstarted.
void StartScope(qor::trace_scope_t& scope, qor::ITracer* tracer, const char16_t* name) {
  if (tracer != nullptr) scope.start(qor::objptr_t<qor::ITracer>(tracer), name);
}

}  // namespace

namespace detail {

// Returns whether any child is enabled, stopping at the first one found, so later children are
// neither read nor traced.
bool AreAnyChildrenEnabled(cTmProfileTree& container, TollenTaskManager* taskManager, qor::ITracer* tracer) {
  for (auto& entry : container.m_children.m_profiles) {
    if (!entry) continue;
    cTmProfileTree& child = *entry.get();
    const bool fromParameters = IsEnabled(child.m_settings);
    // Each child's settings are read again into the tree with this mask, replacing the values that
    // came from the parameters.
    child.m_settings.m_requestMask = child_check_mask;
    qor::string8_t name;
    tq_qor::ToQorString8(child.m_profileName, name);
    const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager->GetProfileInfo(name.c_str(), &child.m_settings));
    // A not_found read keeps the parameter value and counts as no policy change; any other failure
    // throws.
    const bool changedByPolicy = read != qor::results::not_found;
    if (changedByPolicy) Check(read, child_read_line);
    const bool enabled = IsEnabled(child.m_settings);
    qor::trace_parts(tracer, trace_level, are_any_prefix, "Profile '", name, "' is ", State(enabled), " (original from params = ",
          State(fromParameters), ", changed by policy = ", YesNo(changedByPolicy), ")");
    if (enabled) return true;
  }
  return false;
}

void SetEnabledForContainerProfile(TollenTaskManager* taskManager, cTmProfileTree& container, const char* name,
                                   qor::ITracer* tracer) {
  // Drives the container to the state of its children: it is enabled when a child is on and it is
  // off, and disabled when all are off and it is on. Example: container enabled and both children
  // disabled, so it is set disabled. The tree's own m_enabled is not updated.
  const bool anyEnabled = AreAnyChildrenEnabled(container, taskManager, tracer);
  const bool isEnabled = IsEnabled(container.m_settings);
  qor::trace_parts(tracer, trace_level, set_enabled_prefix, "Profile '", name, "' is ", State(isEnabled), ", any children enabled = ",
        YesNo(anyEnabled));
  if (isEnabled == anyEnabled) return;
  qor::trace_parts(tracer, trace_level, set_enabled_prefix, "Change enabled state of '", name, "': ", State(isEnabled), " -> ",
        State(anyEnabled));
  Check(EnableProfile(taskManager, name, anyEnabled), set_enabled_line);
}

bool EnableContainerProfileIfChildEnabled(TollenTaskManager* taskManager, const cTmProfileTree& container,
                                          const char* name, const char* childName, qor::ITracer* tracer) {
  // An already enabled container is left alone and reported as unchanged.
  if (IsEnabled(container.m_settings)) return false;
  bool found = false;
  for (const auto& entry : container.m_children.m_profiles) {
    // Enabled and null entries are skipped, so only a disabled child named childName, compared
    // exactly with strcmp, leads to enabling the container.
    if (!entry || IsEnabled(entry->m_settings)) continue;
    qor::string8_t childText;
    tq_qor::ToQorString8(entry->m_profileName, childText);
    if (std::strcmp(childText.c_str(), childName) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return false;
  qor::trace_parts(tracer, trace_level, enable_if_prefix, "Enable '", name, "'");
  Check(EnableProfile(taskManager, name, true), enable_container_line);
  // True tells the caller the container was switched on here.
  return true;
}

}  // namespace detail

void ReadContainerTrees(TollenTaskManager* taskManager, ContainerTrees& trees) {
  // Protection must be readable; Controls may be missing, and hasControls records whether it was
  // read.
  if (taskManager == nullptr) throw qor::CheckFailedException(source_file, recompute_without_task_manager_line);
  Check(ReadContainer(taskManager, protection, trees.protection), recompute_protection_read_line);
  trees.hasControls = ReadOptionalContainer(taskManager, controls, trees.controls, recompute_protection_read_line);
}

void EnableContainerProfiles(TollenTaskManager* taskManager, ContainerTrees& trees, qor::ITracer* tracer) {
  if (taskManager == nullptr) throw qor::CheckFailedException(source_file, recompute_without_task_manager_line);
  qor::trace_scope_t scope;
  StartScope(scope, tracer, u"lumdal_common::container_profile_helpers::EnableContainerProfiles");
  detail::SetEnabledForContainerProfile(taskManager, trees.protection, protection, tracer);
  // Controls is adjusted only when the read recorded it as present.
  if (trees.hasControls) detail::SetEnabledForContainerProfile(taskManager, trees.controls, controls, tracer);
}

// Reads fresh trees on each call; the two-step form lets a caller read once and adjust later.
void EnableContainerProfiles(TollenTaskManager* taskManager, qor::ITracer* tracer) {
  ContainerTrees trees;
  ReadContainerTrees(taskManager, trees);
  EnableContainerProfiles(taskManager, trees, tracer);
}

void EnableContainerProfilesIfNecessary(TollenTaskManager* taskManager, const char* childName, qor::ITracer* tracer) {
  if (taskManager == nullptr) throw qor::CheckFailedException(source_file, enable_without_task_manager_line);
  qor::trace_scope_t scope;
  StartScope(scope, tracer, u"lumdal_common::container_profile_helpers::EnableContainerProfilesIfNecessary");
  cTmProfileTree protectionTree(enabling_info_mask);
  Check(ReadContainer(taskManager, protection, protectionTree), enable_protection_read_line);
  // The returned flag is not used: this overload reads its trees anew each time, so no local tree
  // needs updating.
  detail::EnableContainerProfileIfChildEnabled(taskManager, protectionTree, protection, childName, tracer);
  cTmProfileTree controlsTree(enabling_info_mask);
  if (ReadOptionalContainer(taskManager, controls, controlsTree, enable_protection_read_line))
    detail::EnableContainerProfileIfChildEnabled(taskManager, controlsTree, controls, childName, tracer);
}

// Same reads as ReadContainerTrees, but failures report the lines of the enabling path.
void ReadTreesForEnabling(TollenTaskManager* taskManager, ContainerTrees& trees) {
  if (taskManager == nullptr) throw qor::CheckFailedException(source_file, enable_without_task_manager_line);
  Check(ReadContainer(taskManager, protection, trees.protection), enable_protection_read_line);
  trees.hasControls = ReadOptionalContainer(taskManager, controls, trees.controls, enable_protection_read_line);
}

void EnableContainerProfilesIfNecessary(TollenTaskManager* taskManager, ContainerTrees& trees, const char* childName,
                                        qor::ITracer* tracer) {
  if (taskManager == nullptr) throw qor::CheckFailedException(source_file, enable_without_task_manager_line);
  qor::trace_scope_t scope;
  StartScope(scope, tracer, u"lumdal_common::container_profile_helpers::EnableContainerProfilesIfNecessary");
  // The tree is marked enabled locally after a switch. A later call with the same trees for
  // another child then sees the container as already on and does not enable it again.
  if (detail::EnableContainerProfileIfChildEnabled(taskManager, trees.protection, protection, childName, tracer))
    trees.protection.m_settings.m_enabled = 1;
  if (trees.hasControls &&
      detail::EnableContainerProfileIfChildEnabled(taskManager, trees.controls, controls, childName, tracer))
    trees.controls.m_settings.m_enabled = 1;
}

}  // namespace lumdal_common::container_profile_helpers
