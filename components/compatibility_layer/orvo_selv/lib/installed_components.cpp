/*
 * Marks each dependent profile of a settings entry as installed or not, and decides from those
 * marks whether the entry is offered. CheckInstalledComponents picks the policy rule or the task
 * rule by settings type and writes every profile's installed flag in place; IsOffered reads the
 * flags afterwards. Standalone mode flags from the locator let listed component and task types
 * skip the host's component check. A host or task manager that cannot answer counts as not
 * installed, except when memory ran out, which throws.
 */
#include "installed_components.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <new>
#include <string_view>

#include "common/install/feature_installation_helpers.h"
#include "common/standalone_mode_helpers.h"
#include "components/compatibility_layer/installation_info.h"
#include "components/compatibility_layer/tollen/profile_search.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "qor/exception/exception.h"
#include "qor/objclient.h"
#include "qor/tollen_result.h"

namespace dremo_settings_compatibility {

namespace {

constexpr const char* facade_file = "components/compatibility_layer/orvo_selv/lib/settings_compatibility_facade_impl";
constexpr int32_t component_info_line = 169;
constexpr int32_t unsupported_type_line = 290;

// Component types that a product without management server runs on its own.
constexpr std::string_view standalone_components[] = {"trusted_zone_task", "appman", "mqtt_subscriber"};
constexpr std::string_view console_component = "mc_tm";
constexpr std::string_view standalone_task_types[] = {
    "modifyinst",
    "modifyinst_selv",
    "modifyinst_orvo",
    "updater",
    "xdr_response_task_type_kill_process",
    "xdr_response_task_type_quarantine_file",
    "dremo_server_binding",
    "xdr_networkisolation_stop",
    "xdr_orvo_connector",
    "mqtt_subscriber",
};
// Task types whose presence the task manager itself knows.
constexpr std::string_view registered_task_types[] = {"modifyinst", "modifyinst_selv", "modifyinst_orvo", "wipe",
                                                      "dremo_server_binding"};
constexpr std::string_view disk_accounts_task_type = "fde_group_accounts";
constexpr const char* disk_accounts_profile = "DiskAccounts";
constexpr std::string_view bitlocker_task_type = "bitlocker_protection";
constexpr const char16_t* bitlocker_feature = u"MSBitLockerFeature";

// Matches are exact and case sensitive, compared as views over the string's bytes.
template <size_t N>
bool IsOneOf(const qor::string8_t& text, const std::string_view (&names)[N]) {
  const std::string_view value(text.data(), text.size());
  return std::find(std::begin(names), std::end(names), value) != std::end(names);
}

// Types outside both sets make CheckInstalledComponents throw.
bool IsPolicyType(SettingsType type) noexcept { return type == 0 || type == 1 || type == 4 || type == 5 || type == 6; }
bool IsTaskType(SettingsType type) noexcept { return type == 2 || type == 3; }

// The host's answer; a call that fails counts as not installed, so that a component the host
// cannot vouch for is never offered.
bool ComponentInstalled(qor::IServiceLocator* locator, const ProfileInfo& profile) {
  // A failed lookup or a missing interface throws instead of counting as not installed.
  qor::objptr_t<IComponentInfo> info;
  const qor::result_t looked_up = qor::TryGetInterface(locator, info);
  if (qor::failed(looked_up))
    throw qor::CheckResultFailedException(facade_file, component_info_line, "QOR_SUCCEEDED(_result)", looked_up);
  if (!info) throw qor::CheckResultFailedException(facade_file, component_info_line, qor::results::no_interface);
  bool installed = true;
  // A host that cannot tell counts as not installed, but for memory that ran out: that would
  // refuse the settings as not supported.
  const qor::result_t answered = info->IsInstalled(profile, &installed);
  if (answered == qor::results::out_of_memory)
    throw qor::CheckResultFailedException(facade_file, component_info_line, answered);
  return qor::succeeded(answered) && installed;
}

// Breadth first, the root included.
bool TreeHoldsType(cTmProfileTree& root, const qor::string8_t& type) {
  // Each level of children follows the one above it; null children are skipped, and the search
  // stops at the first type name that matches.
  std::deque<cTmProfileTree*> pending{&root};
  while (!pending.empty()) {
    cTmProfileTree* node = pending.front();
    pending.pop_front();
    if (node->m_typeName.ToString8() == type) return true;
    for (cSerObjPtr<cTmProfileTree>& child : node->m_children.m_profiles)
      if (child.get() != nullptr) pending.push_back(child.get());
  }
  return false;
}

bool TaskTypeInstalled(TollenTaskManager* taskManager, qor::IServiceLocator* locator, cTmProfileTree& tree,
                       const qor::string8_t& type) {
  const std::string_view name(type.data(), type.size());
  // This type counts as installed when the tree holds a profile of that fixed name.
  if (name == disk_accounts_task_type) return FindProfileByName(&tree, disk_accounts_profile, true) != nullptr;
  if (IsOneOf(type, registered_task_types)) {
    // Only whether the query succeeds is used; the info it fills is not read.
    tollen::TaskTypeInfo info{0, 0};
    // Any failure means a type the product does not know, but for memory that ran out: the
    // task manager has not looked.
    const qor::result_t queried = tq_qor::TollenErrorToQorResult(taskManager->QueryTaskType(type.c_str(), &info));
    if (queried == qor::results::out_of_memory) throw std::bad_alloc();
    return qor::succeeded(queried);
  }
  if (name == bitlocker_task_type) return lumdal_common::IsFeatureInstalled(locator, bitlocker_feature);
  return TreeHoldsType(tree, type);
}

bool PolicyProfileInstalled(qor::IServiceLocator* locator, cTmProfileTree& tree, const ProfileInfo& profile) {
  // A profile missing from the tree is not installed, without asking the host.
  if (FindProfileByName(&tree, profile.name.c_str(), true) == nullptr) return false;
  const uint32_t flags = lumdal_common::GetStandaloneModeFlags(locator);
  // Any standalone flag admits the listed standalone components, and the console component needs
  // one of the console flags; otherwise the host is asked.
  if (flags != 0 && IsOneOf(profile.type, standalone_components)) return true;
  if ((flags & lumdal_common::standalone_console_flags) != 0 &&
      std::string_view(profile.type.data(), profile.type.size()) == console_component)
    return true;
  return ComponentInstalled(locator, profile);
}

bool TaskProfileInstalled(TollenTaskManager* taskManager, qor::IServiceLocator* locator, cTmProfileTree& tree,
                          const ProfileInfo& profile) {
  const uint32_t flags = lumdal_common::GetStandaloneModeFlags(locator);
  // In standalone mode the type list replaces the host's check, and the task type must still be
  // installed. With any flag set, a "wipe" profile counts as not installed, since that type is not
  // listed.
  const bool offered = flags != 0 ? IsOneOf(profile.type, standalone_task_types) : ComponentInstalled(locator, profile);
  return offered && TaskTypeInstalled(taskManager, locator, tree, profile.type);
}

}  // namespace

// The type is checked before any profile is visited, so an unsupported type throws with every flag
// unchanged.
void CheckInstalledComponents(TollenTaskManager* taskManager, qor::IServiceLocator* locator, cTmProfileTree& tree,
                              qor::types::vector_t<ProfileInfo>& profiles, SettingsType type) {
  if (IsPolicyType(type)) {
    for (ProfileInfo& profile : profiles) profile.installed = PolicyProfileInstalled(locator, tree, profile);
  } else if (IsTaskType(type)) {
    for (ProfileInfo& profile : profiles) profile.installed = TaskProfileInstalled(taskManager, locator, tree, profile);
  } else {
    throw qor::CheckFailedException(facade_file, unsupported_type_line)
        << "Unsupported " << "dremo_settings_compatibility::SettingsType" << " value \"" << static_cast<uint32_t>(type)
        << "\"";
  }
}

// No profiles means not offered. When any profile is required, every required one must be
// installed and optional ones are ignored: required A installed and required B not gives false.
// Otherwise one installed profile is enough: optional A missing and optional B installed gives
// true.
bool IsOffered(const SettingsInfo& entry) {
  const auto& profiles = entry.dependentProfiles;
  if (profiles.size() == 0) return false;
  const bool anyRequired = std::any_of(profiles.begin(), profiles.end(), [](const ProfileInfo& p) { return p.required; });
  if (anyRequired)
    return std::all_of(profiles.begin(), profiles.end(), [](const ProfileInfo& p) { return !p.required || p.installed; });
  return std::any_of(profiles.begin(), profiles.end(), [](const ProfileInfo& p) { return p.installed; });
}

}  // namespace dremo_settings_compatibility
