/*
 * Serves the settings compatibility facade from the task manager. Settings calls create a
 * SettingsManager for the requested type through the factory, then read or write through a
 * LegacySettingsFacade context. Task calls read profile records directly and map them to TaskInfo.
 * Each public method traces its start, rejects null outputs and turns any exception into a result
 * code, passing expected codes where it uses the WithExpected handler. Several methods build their
 * answer apart and assign outputs last, so a failure leaves them unchanged. taskManager_ is looked
 * up once at construction, while each context gets its own lookup.
 */
#include "settings_compatibility_facade_impl.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "call_trace.h"
#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/task_id_parser.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "converters/statistics/statistics_conversion.h"
#include "helpers/qor_struct_to_json.h"
#include "helpers/settings_trace_dump.h"
#include "installed_components.h"
#include "legacy_settings_facade.h"
#include "localized_text.h"
#include "policy_section_tables.h"
#include "qor/exception/exception.h"
#include "qor/datetime.h"
#include "qor/exception/handle_exception.h"
#include "qor/objclient.h"
#include "qor/text/format_spec.h"
#include "qor/text/string_writer.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_level.h"
#include "qor/trace/trace_stream.h"
#include "qor/trace/trace_scope.h"
#include "settings_by_level.h"
#include "settings_support.h"

namespace dremo_settings_compatibility {

namespace {
constexpr const char* facade_file = "components/compatibility_layer/orvo_selv/lib/settings_compatibility_facade_impl";
constexpr int32_t provider_line = 57;
constexpr int32_t task_manager_call_line = 60;
constexpr int32_t task_manager_line = 61;
constexpr int32_t supported_tree_line = 348;
constexpr int32_t description_list_line = 385;
constexpr int32_t description_unsupported_line = 390;
constexpr int32_t description_missing_line = 395;
constexpr int32_t info_unsupported_line = 443;
constexpr int32_t info_tree_line = 446;
constexpr int32_t policy_not_found_line = 496;
constexpr int32_t policy_write_line = 497;
constexpr int32_t task_read_line = 514;
constexpr int32_t no_task_settings_line = 541;
constexpr int32_t task_tree_line = 607;
constexpr int32_t task_info_line = 656;
constexpr int32_t task_by_id_line = 675;
constexpr int32_t task_by_runtime_id_line = 693;
constexpr int32_t runtime_statistics_line = 697;
constexpr int32_t task_by_name_line = 715;
constexpr int32_t delete_not_found_line = 742;
constexpr int32_t delete_not_compatible_line = 745;
constexpr int32_t delete_failed_line = 748;
constexpr int32_t statistics_read_line = 766;
constexpr int32_t missing_statistics_line = 769;
constexpr int32_t statistics_support_line = 788;
// The expression text that the check failures report.
constexpr const char* succeeded_check = "QOR_SUCCEEDED(_result)";

// The task manager's calls as the failure traces name them.
namespace task_call {
constexpr const char* profile_by_task_id =
    "tq_qor::TollenErrorToQorResult(m_tm->GetProfileInfo(parser.profileName.c_str(), &profile))";
constexpr const char* task_by_id = "tq_qor::TollenErrorToQorResult(m_tm->GetTaskInfo(taskId, &profile))";
constexpr const char* profile_by_name =
    "tq_qor::TollenErrorToQorResult(m_tm->GetProfileInfo(profileName.c_str(), &profile))";
// Reported by GetTaskSettings, which tests the raw answer's sign bit itself rather than converting
// it.
constexpr const char* raw_profile_by_task_id =
    "(((tERROR)(m_tm->GetProfileInfo(parser.profileName.c_str(), &profile)) & 0x80000000) == 0)";
constexpr const char* profile_info_failed = "failed to GetProfileInfo";
constexpr const char* task_info_failed = "failed to GetTaskInfo";
}  // namespace task_call

// Task settings; GetTaskInfo switches to the instance type below for a numbered instance of a
// group task.
constexpr SettingsType task_settings{2};
constexpr SettingsType task_instance_settings{3};
// What a profile record asks the task manager for beyond the base part: the statistics
// object, and with it the progress.
constexpr uint32_t with_statistics = 0x100;
// A profile record that asks for nothing beyond the base part.
constexpr uint32_t no_details = 0;
// A bit of m_adminFlags that marks a group task.
constexpr uint32_t group_task_flag = 0x10;
constexpr uint32_t remote_admin_origin = 4;
constexpr uint32_t excluded_origin = 5;
// Listed tasks have their low two admin bits equal to 1: flags 0x11 pass (0x11 & 3 = 1), while
// flags 3 or 2 do not.
constexpr uint32_t task_admin_mask = 3;
constexpr uint32_t task_admin_flags = 1;
// All bits set: the progress of a task that reports none.
constexpr uint32_t no_progress = 0xFFFFFFFFu;
// The state of a task that is running.
constexpr uint32_t running_state = 0x300031;

// The raw answers of DeleteProfile2 that the facade judges before converting them.
namespace deletion {
constexpr tollen::error_t profile_gone = static_cast<tollen::error_t>(0x80000067u);
constexpr tollen::error_t not_found = static_cast<tollen::error_t>(0x8000004Cu);
constexpr tollen::error_t not_compatible = static_cast<tollen::error_t>(0x800000C0u);
}  // namespace deletion

constexpr int32_t detail_level = 800;
// Only this type carries a level; see CarriesLevel.
constexpr SettingsType level_settings{5};
// The level a context applies when the settings carry none.
constexpr int32_t no_level = LegacySettingsFacade::no_level;

// What DeletePolicyProfile writes: an empty policy of the type, which removes it.
constexpr uint32_t policy_request_mask = 0x200008;
constexpr uint32_t policy_write_flags = 0x1000000;

// Localized text sections: descriptions come from the first, and display names preferably from the
// second.
constexpr char16_t description_section[] = u"Common";
constexpr char16_t display_name_section[] = u"Common_special";

namespace prefix {
constexpr char get_supported_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSupportedSettings] ";
constexpr char get_supported_settings_description[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSupportedSettingsDescription] ";
constexpr char get_settings[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettings] ";
constexpr char get_settings_info[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetSettingsInfo] ";
constexpr char apply_settings[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplySettings] ";
constexpr char delete_policy_profile[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::DeletePolicyProfile] ";
constexpr char apply_aggregated_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplyAggregatedSettings] ";
constexpr char get_task_settings[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskSettings] ";
constexpr char apply_task_settings[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::ApplyTaskSettings] ";
constexpr char get_current_task_list[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetCurrentTaskList] ";
constexpr char get_task_info[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfo] ";
constexpr char get_task_info_by_id[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfoById] ";
constexpr char get_task_info_by_runtime_id[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfoByRuntimeId] ";
constexpr char get_task_info_by_profile_name[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskInfoByProfileName] ";
constexpr char delete_task[] = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::DeleteTask] ";
constexpr char get_task_statistics[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::GetTaskStatistics] ";
constexpr char is_supported_task_statistics[] =
    "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::IsSupportedTaskStatistics] ";
}  // namespace prefix

// An empty holder yields 0.
uint32_t SettingsIdOf(const qor::any_struct_t& settings) noexcept {
  return settings.descriptor() == nullptr ? 0 : settings.get_anyptr().serId;
}

// A null output throws invalid_argument before any work, and the calling method's handler answers
// it.
template <typename T>
void RequireOutput(const T* out) {
  if (out == nullptr) throw qor::ResultCodeException(qor::results::invalid_argument);
}

// Returns the first entry with the id, or null; the pointer stays valid only while `list` is
// unchanged.
const SettingsInfo* FindEntry(const qor::types::vector_t<SettingsInfo>& list, uint32_t settingsId) {
  const auto found =
      std::find_if(list.begin(), list.end(), [settingsId](const SettingsInfo& entry) { return entry.id == settingsId; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

// Each step has its own failure: a failed lookup reports its result, and a lookup that succeeds
// without a provider reports no_interface. A failed GetTaskManager reports its result, and a null
// task manager a plain check failure.
TollenTaskManager* GetTaskManager(qor::IServiceLocator* locator) {
  qor::objptr_t<ITaskManagerProvider> provider;
  const qor::result_t looked_up = qor::TryGetInterface(locator, provider);
  if (qor::failed(looked_up)) throw qor::CheckResultFailedException(facade_file, provider_line, succeeded_check, looked_up);
  // A provider missing despite success would be called through null.
  if (!provider)
    throw qor::CheckResultFailedException(facade_file, provider_line, succeeded_check, qor::results::no_interface);
  TollenTaskManager* taskManager = nullptr;
  const qor::result_t answered = provider->GetTaskManager(&taskManager);
  if (qor::failed(answered))
    throw qor::CheckResultFailedException(facade_file, task_manager_call_line, succeeded_check, answered);
  if (taskManager == nullptr) throw qor::CheckFailedException(facade_file, task_manager_line);
  return taskManager;
}

// The display name comes from the special section first. Only when that answer is not_found is the
// common section tried. The second answer is not checked, so the text is whatever that load left
// in it.
qor::string16_t DisplayNameProvider::operator()(const cTmProfileInfo& profile) const {
  const qor::string16_t key = tq_qor::ToQorString(profile.m_profileName);
  qor::string16_t text;
  if (LoadLocalizedText(textProvider.get(), qor::string16_t(display_name_section), key, text) == qor::results::not_found)
    LoadLocalizedText(textProvider.get(), qor::string16_t(description_section), key, text);
  return text;
}

// Construction throws when the task manager or the localized text provider cannot be obtained, so
// no facade exists without them.
SettingsCompatibilityFacadeImpl::SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator,
                                                                 qor::objptr_t<ISettingsManagerFactory> factory)
    : pair_(locator),
      taskManager_(GetTaskManager(locator)),
      displayNameProvider_{qor::GetRequiredInterface<ILocalizedTextProvider>(locator)},
      factory_(std::move(factory)) {}

// Creates a new manager on each call; none is kept between calls.
std::unique_ptr<SettingsManager> SettingsCompatibilityFacadeImpl::CreateManager(SettingsType type) const {
  return factory_->CreateSettingsManager(type);
}

void SettingsCompatibilityFacadeImpl::ReadProfileTree(cTmProfileTree& tree, int32_t line) const {
  // A null profile name fills `tree`; a failed read throws CheckResultFailedException with the
  // converted result.
  const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(nullptr, &tree));
  if (qor::failed(read)) throw qor::CheckResultFailedException(facade_file, line, succeeded_check, read);
}

// True only for the level type and an id in SettingsIdsWithLevel, which binary_search needs to be
// sorted.
bool SettingsCompatibilityFacadeImpl::CarriesLevel(uint32_t settingsId, SettingsType type) noexcept {
  return type == level_settings && std::ranges::binary_search(SettingsIdsWithLevel, settingsId);
}

// Failures of the derivation propagate as exceptions into the calling method's handler.
uint32_t SettingsCompatibilityFacadeImpl::LevelOf(const qor::any_struct_t& settings) const {
  return compatibility_layer::GetLevelBySettings(pair_.locator.get(), settings, level_settings);
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettings(qor::types::vector_t<SettingsInfo>* settings,
                                                                    SettingsType type) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_supported_settings,
              [&](CallLine& line) { line << "type: " << static_cast<uint32_t>(type); });
    RequireOutput(settings);
    cTmProfileTree tree(0);
    // The tree is read once before the loop, so every entry's dependent profiles are checked
    // against the same snapshot.
    ReadProfileTree(tree, supported_tree_line);
    qor::types::vector_t<SettingsInfo> supported = CreateManager(type)->GetSupportedSettings();
    // The offered entries are gathered apart and appended only when nothing can fail any more:
    // a failed call leaves the caller's list as it was.
    qor::types::vector_t<SettingsInfo> offered;
    for (SettingsInfo& entry : supported) {
      // Each entry's dependent profiles are checked against the tree before IsOffered decides
      // whether the entry is offered.
      CheckInstalledComponents(taskManager_, pair_.locator.get(), tree, entry.dependentProfiles, type);
      if (IsOffered(entry)) offered.push_back(std::move(entry));
    }
    if (qor::IsTraceLevelEnabled(pair_.tracer.get(), qor::trace_scope_t::method_level)) {
      qor::string8_t listed("[ ");
      bool first = true;
      // The trace shows the list as it will be after the call: the caller's existing entries
      // followed by the offered ones.
      for (const auto* part : {settings, &offered}) {
        for (const SettingsInfo& entry : *part) {
          if (!first) listed.append(",");
          listed.append(meta::helpers::ToJsonForTrace(pair_.locator.get(), &entry));
          first = false;
        }
      }
      listed.append(" ]");
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::get_supported_settings,
                     "settingsInfo: ", listed);
    }
    // Appends rather than replaces: a caller list of 2 entries with 3 offered ends with 5, and the
    // entries are moved out of the local list.
    settings->reserve(settings->size() + offered.size());
    for (SettingsInfo& entry : offered) settings->push_back(std::move(entry));
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_supported_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSupportedSettingsDescription(uint32_t settingsId,
                                                                               SettingsType type,
                                                                               qor::string16_t* description) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_supported_settings_description, [&](CallLine& line) {
      line << "id: " << qor::text::hex_id_t(settingsId) << ", type: " << static_cast<uint32_t>(type);
    });
    RequireOutput(description);
    qor::types::vector_t<SettingsInfo> supported;
    // The qualified call runs this class's GetSupportedSettings even where a derived class
    // overrides it. Its own failure is handled there first and then rethrown here with its result.
    const qor::result_t listed = SettingsCompatibilityFacadeImpl::GetSupportedSettings(&supported, type);
    if (qor::failed(listed))
      throw qor::CheckResultFailedException(facade_file, description_list_line, succeeded_check, listed);
    // An id that is not offered for the type fails as not_found, even if the manager knows a
    // description for it.
    if (FindEntry(supported, settingsId) == nullptr)
      throw qor::CheckResultFailedException(facade_file, description_unsupported_line, succeeded_check,
                                            qor::results::not_found);

    // Unlike the constructor's required lookup, a missing provider here throws no_interface.
    const auto texts = qor::GetInterface<ILocalizedTextProvider>(pair_.locator.get());
    if (!texts) throw qor::CheckResultFailedException(facade_file, description_list_line, qor::results::no_interface);
    const SettingsDescriptions descriptions =
        CreateManager(type)->GetSupportedSettingsDescriptions([&](const qor::string16_t& key) {
          qor::string16_t text;
          LoadLocalizedText(texts.get(), qor::string16_t(description_section), key, text);
          return text;
        });
    const auto found = descriptions.find(settingsId);
    // A supported id that has no description is a check failure.
    if (found == descriptions.end())
      throw qor::CheckFailedException(facade_file, description_missing_line)
          << prefix::get_supported_settings_description << "Failed to find description for supported settings";
    *description = found->second;
    qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::get_supported_settings_description,
                   "description: ", *description);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_supported_settings_description);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSettings(uint32_t settingsId, qor::any_struct_t* settings,
                                                           SettingsType type) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_settings, [&](CallLine& line) {
      line << "id: " << qor::text::hex_id_t(settingsId) << ", type: " << static_cast<uint32_t>(type);
    });
    RequireOutput(settings);
    const std::unique_ptr<SettingsManager> manager = CreateManager(type);
    compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
    // A read context with no task profile, no header, the false flag and no level. Its dependent
    // profiles come from the manager's supported settings, and it gets a freshly looked-up task
    // manager.
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, false, no_level);
    *settings = manager->GetSettings(settingsId, context);
    return qor::results::ok;
  } catch (...) {
    // The two listed codes are handed over as expected answers of this call.
    return qor::HandleCurrentExceptionWithExpected(
        pair_.tracer.get(), prefix::get_settings,
        {error_codes::eCompatibilitySpecificNotFound, error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetSettingsInfo(uint32_t settingsId, SettingsInfo* info,
                                                               SettingsType type) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_settings_info, [&](CallLine& line) {
      line << "id: " << qor::text::hex_id_t(settingsId) << ", type: " << static_cast<uint32_t>(type);
    });
    RequireOutput(info);
    qor::types::vector_t<SettingsInfo> supported = CreateManager(type)->GetSupportedSettings();
    SettingsInfo* entry = const_cast<SettingsInfo*>(FindEntry(supported, settingsId));
    if (entry == nullptr)
      throw qor::CheckResultFailedException(facade_file, info_unsupported_line, succeeded_check,
                                            error_codes::eNotSupportedOrNotInstalled)
          << " Not supported or not installed settings. id = " << qor::text::hex_value_t(settingsId);
    cTmProfileTree tree(0);
    ReadProfileTree(tree, info_tree_line);
    CheckInstalledComponents(taskManager_, pair_.locator.get(), tree, entry->dependentProfiles, type);
    info->id = settingsId;
    info->dependentProfiles = std::move(entry->dependentProfiles);
    if (qor::IsTraceLevelEnabled(pair_.tracer.get(), qor::trace_scope_t::method_level))
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::get_settings_info,
                     "settingsInfo: ", meta::helpers::ToJsonForTrace(pair_.locator.get(), info));
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_settings_info);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplySettings(const qor::any_struct_t& settings, SettingsType type) {
  try {
    // The id is taken before tracing, so the call line shows 0 for an empty holder.
    const uint32_t settingsId = SettingsIdOf(settings);
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::apply_settings, [&](CallLine& line) {
      line << "id: " << qor::text::hex_id_t(settingsId) << ", type : " << static_cast<uint32_t>(type);
    });
    compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
    // Settings without a level are applied with no_level. Level-carrying ones get the level they
    // match; for example, 3 when they match no preset.
    int32_t level = no_level;
    if (CarriesLevel(settingsId, type)) {
      const uint32_t derived = LevelOf(settings);
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::apply_settings, "basedOnLevel: ",
                     derived);
      level = static_cast<int32_t>(derived);
    }
    const std::unique_ptr<SettingsManager> manager = CreateManager(type);
    // A writing context (true flag) for the whole type, given the derived level.
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, true, level);
    manager->ApplySettings(settings, context);
    // Reached only after ApplySettings returns, so a throwing apply never gets to the save.
    context.SaveChanges();
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::apply_settings,
                                                   {error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::DeletePolicyProfile(const qor::string8_t& profileType) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::delete_policy_profile,
              [&](CallLine& line) { line << "Profile type: " << profileType; });
    cStruct160B00 policy(policy_request_mask);
    // The profile type becomes the record's type name; a failed conversion throws.
    const qor::result_t named = tq_qor::AssignTollenString(profileType, policy.m_typeName);
    if (qor::failed(named)) throw qor::CheckResultFailedException(facade_file, policy_write_line, succeeded_check, named);
    // Written with a null profile name and the write flags.
    const qor::result_t written =
        tq_qor::TollenErrorToQorResult(taskManager_->SetProfileInfo(nullptr, &policy, 0, policy_write_flags));
    // A policy that does not exist is answered with eCompatibilitySpecificNotFound directly,
    // traced at the failure level instead of thrown.
    if (written == qor::results::not_found) {
      const qor::result_t answer = error_codes::eCompatibilitySpecificNotFound;
      qor::trace_parts(pair_.tracer.get(), qor::failure_trace_level,
                     qor::detail::check_result_site_t{facade_file, policy_not_found_line,
                                                      "error_codes::eCompatibilitySpecificNotFound", succeeded_check},
                     "result = ", qor::detail::result_text_t{answer, error_codes::DescribeResult(answer).text},
                     prefix::delete_policy_profile, " not found ", profileType);
      return answer;
    }
    if (qor::failed(written))
      throw qor::CheckResultFailedException(facade_file, policy_write_line, succeeded_check, written)
          << prefix::delete_policy_profile << "failed SetProfileInfo(" << profileType << ")";
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::delete_policy_profile);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplyAggregatedSettings(
    const qor::types::vector_t<qor::any_struct_t>& settings, SettingsType type) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::apply_aggregated_settings, [&](CallLine& line) {
      line << "aggregatedSettings.size:" << static_cast<uint32_t>(settings.size()) << ", type:"
           << static_cast<uint32_t>(type);
    });
    // One manager and one context serve every element, so all elements go to the single
    // SaveChanges together.
    const std::unique_ptr<SettingsManager> manager = CreateManager(type);
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, true, no_level);
    for (const qor::any_struct_t& element : settings) {
      const uint32_t settingsId = SettingsIdOf(element);
      // An unsupported element aborts the whole call before the save, even if earlier elements
      // were already applied to the context.
      compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
      // Derived for its failures alone: every element is applied through the one context
      // without a level.
      if (CarriesLevel(settingsId, type)) static_cast<void>(LevelOf(element));
      qor::trace_parts(pair_.tracer.get(), detail_level, prefix::apply_aggregated_settings, "before ApplySettings with ",
                     "iid:", qor::text::hex_id_t(settingsId));
      manager->ApplySettings(element, context);
    }
    qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::apply_aggregated_settings,
                   "saving aggregate settings...");
    // A failure on any element throws before this point, so the call saves none of them.
    context.SaveChanges();
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::apply_aggregated_settings,
                                                   {error_codes::eCompatibilitySpecificNotFound});
  }
}

namespace {

// The task manager's answer to a read that the operation answers itself, at 300.
void TraceTaskManagerFailure(qor::ITracer* tracer, int32_t line, const char* expression, qor::result_t result,
                             const char* prefix, const char* closing) noexcept {
  // Names the check site and the failing expression, then the converted result with its
  // description.
  qor::trace_parts(tracer, qor::failure_trace_level,
                   qor::detail::check_result_site_t{facade_file, line, expression, succeeded_check}, "result = ",
                   qor::detail::result_text_t{result, error_codes::DescribeResult(result).text}, prefix, closing);
}

void RequireProfileName(const qor::string8_t& profileName) {
  // The task manager would take an empty name for the whole tree or a policy.
  if (profileName.empty()) throw qor::ResultCodeException(qor::results::invalid_argument);
}

// A non-persistent profile is an on-demand task.
bool IsOnDemand(const cStruct160C00& profile) noexcept { return profile.m_isPersistent == 0; }

// Where the task manager keeps a task's creation time and the end of its last run, in seconds
// since 1970-01-01.
int32_t CreationSeconds(const cTmProfileInfo& profile) noexcept { return static_cast<int32_t>(profile.m_word624); }
// Both times narrow the stored words to signed 32-bit seconds.
int32_t LastCompletionSeconds(const cTmProfileInfo& profile) noexcept {
  return static_cast<int32_t>(profile.m_word628);
}

// The part that every profile record gives: no settings id, no progress, no times.
TaskInfo BaseTaskInfo(const cStruct160C00& profile) {
  TaskInfo info;
  tq_qor::ToQorString8(profile.m_profileName, info.profileName);
  tq_qor::ToQorString8(profile.m_typeName, info.profileType);
  tq_qor::ToQorString(profile.m_displayName, info.description);
  // Group membership is one bit of the admin flags; the origin is compared with
  // remote_admin_origin.
  info.isGroup = (profile.m_adminFlags & group_task_flag) != 0;
  info.isOnDemand = IsOnDemand(profile);
  // Progress starts at no_progress; only DetailedTaskInfo may replace it.
  info.progress = no_progress;
  info.lastError = profile.m_lastError;
  info.state = profile.m_state;
  info.isRemoteAdminOrigin = profile.m_origin == remote_admin_origin;
  return info;
}

// The task's statistics object; null when the record carries none, or carries a structure
// without the statistics' common part, which would be read through a wrong type.
const cTaskStatistics* StatisticsOf(const cTmProfileInfo& profile) noexcept {
  const cSerStruct* held = profile.m_statistics.get();
  if (held == nullptr || !held->IsBasedOn(cTaskStatistics::ser_id)) return nullptr;
  return static_cast<const cTaskStatistics*>(held);
}

// The base part, then the progress of a running on-demand task and the two times that the
// detailed record adds.
TaskInfo DetailedTaskInfo(const cTmProfileInfo& profile) {
  TaskInfo info = BaseTaskInfo(profile);
  const cTaskStatistics* statistics = StatisticsOf(profile);
  // Example: an on-demand task in running_state with statistics reports m_percentCompleted. A
  // persistent task, or one in any other state, keeps no_progress.
  if (info.isOnDemand && info.state == running_state && statistics != nullptr)
    info.progress = statistics->m_percentCompleted;
  // The times are filled for every detailed record, whether or not progress applies.
  info.createTime = qor::datetime::FromUnixTime(CreationSeconds(profile));
  info.lastCompletedTime = qor::datetime::FromUnixTime(LastCompletionSeconds(profile));
  return info;
}

// The task's statistics as the compatibility structure of their kind; a task without them
// throws at `line`.
qor::any_struct_t ConvertStatisticsOf(qor::IServiceLocator* locator, const cTmProfileInfo& profile, int32_t line,
                                      const char* prefix) {
  const cTaskStatistics* statistics = StatisticsOf(profile);
  // A missing statistics object is a check failure, not a not-found answer.
  if (statistics == nullptr)
    throw qor::CheckFailedException(facade_file, line) << prefix << "statistics is not valid.";
  return orvo::statistics::Convert(locator, *statistics);
}

// A child of the tree that holds tasks rather than being one.
bool IsTaskContainer(const qor::string8_t& name) noexcept { return name == "Protection" || name == "Controls"; }

bool IsListedTask(const cTmProfileTree& profile, const qor::string8_t& name) noexcept {
  // CloudControl is always listed. Any other child must be no service, must not be named Product
  // or Protection, must pass the admin-bits test and must not come from excluded_origin.
  if (name == "CloudControl") return true;
  return profile.m_isService == 0 && name != "Product" && name != "Protection" &&
         (profile.m_adminFlags & task_admin_mask) == task_admin_flags && profile.m_origin != excluded_origin;
}

// The tasks among the tree's children, depth first through the containers.
void CollectTasks(const cTmProfileTree& tree, qor::types::vector_t<TaskInfo>& tasks) {
  // Children are visited in the tree's order. Null entries are skipped, and containers contribute
  // their tasks but never themselves.
  for (const auto& entry : tree.m_children.m_profiles) {
    const cTmProfileTree* child = entry.get();
    if (child == nullptr) continue;
    qor::string8_t name;
    tq_qor::ToQorString8(child->m_profileName, name);
    if (IsTaskContainer(name))
      CollectTasks(*child, tasks);
    else if (IsListedTask(*child, name))
      tasks.push_back(DetailedTaskInfo(*child));
  }
}

// "[ " name(type),... " ]" at 800.
void TraceTaskList(qor::ITracer* tracer, const char* title, const qor::types::vector_t<TaskInfo>& tasks) {
  // The list text is built only when the 800 level is enabled.
  if (!qor::IsTraceLevelEnabled(tracer, detail_level)) return;
  qor::string8_t listed("[ ");
  bool first = true;
  for (const TaskInfo& task : tasks) {
    if (!first) listed.append(",");
    listed.append(task.profileName);
    listed.append("(");
    listed.append(task.profileType);
    listed.append(")");
    first = false;
  }
  listed.append(" ]");
  qor::trace_parts(tracer, detail_level, prefix::get_current_task_list, title, listed);
}

const SettingsInfo* FindEntryForTaskType(const qor::types::vector_t<SettingsInfo>& list,
                                         const qor::string8_t& profileType) {
  // Returns the first settings entry that has a dependent profile of the task's type, or null.
  const auto found = std::find_if(list.begin(), list.end(), [&](const SettingsInfo& entry) {
    return std::any_of(entry.dependentProfiles.begin(), entry.dependentProfiles.end(),
                       [&](const ProfileInfo& profile) { return profile.type == profileType; });
  });
  return found == list.end() ? nullptr : &*found;
}

ProfileInfo TaskProfileOf(const compatibility_layer::TaskIdParser& parser) {
  // The task's profile as the context needs it: named and typed from the parsed task id, required,
  // and not marked installed.
  ProfileInfo profile;
  profile.name = parser.profileName;
  profile.type = parser.profileType;
  profile.required = true;
  profile.installed = false;
  return profile;
}

const Task::Settings& EnvelopeOf(const qor::any_struct_t& settings) {
  // Anything but a held task envelope would be read as one through a wrong pointer.
  if (settings.descriptor() == nullptr || settings.object() == nullptr ||
      SettingsIdOf(settings) != schema::ser_id_v<Task::Settings>)
    throw qor::CheckFailedException(facade_file, no_task_settings_line);
  return *static_cast<const Task::Settings*>(settings.object());
}

void TraceTaskInfo(qor::IServiceLocator* locator, qor::ITracer* tracer, const char* prefix, const char* title,
                   const TaskInfo& info) {
  // The JSON form is built only when the method level is traced.
  if (qor::IsTraceLevelEnabled(tracer, qor::trace_scope_t::method_level))
    qor::trace_parts(tracer, qor::trace_scope_t::method_level, prefix, title,
                     meta::helpers::ToJsonForTrace(locator, &info));
}

}  // namespace

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskSettings(const qor::string8_t& taskId,
                                                               qor::any_struct_t* settings) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_settings,
              [&](CallLine& line) { line << "taskId: " << taskId; });
    RequireOutput(settings);
    const compatibility_layer::TaskIdParser parser(taskId);
    // The id must be supported as task settings before the task manager is asked for the profile.
    compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, task_settings, *this);
    cTmProfileInfo profile(no_details);
    const tollen::error_t read = taskManager_->GetProfileInfo(parser.profileName.c_str(), &profile);
    // The raw answer's sign bit decides: any failing answer is returned as
    // eCompatibilitySpecificNotFound without an exception, after a trace at the failure level.
    if ((static_cast<uint32_t>(read) & 0x80000000u) != 0) {
      qor::trace_parts(pair_.tracer.get(), qor::failure_trace_level,
                       qor::detail::check_result_site_t{facade_file, task_read_line, task_call::raw_profile_by_task_id,
                                                        "bool"},
                       prefix::get_task_settings, "result = false");
      return error_codes::eCompatibilitySpecificNotFound;
    }
    const std::unique_ptr<SettingsManager> manager = CreateManager(task_settings);
    const ProfileInfo taskProfile = TaskProfileOf(parser);
    // A read context bound to the task's profile, with no header, the false flag and no level.
    LegacySettingsFacade context(pair_.locator.get(), task_settings,
                                 CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), taskProfile, std::nullopt, false, no_level);
    *settings = manager->GetTaskSettings(parser.settingsId, context, taskProfile, std::cref(displayNameProvider_));
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(
        pair_.tracer.get(), prefix::get_task_settings,
        {error_codes::eCompatibilitySpecificNotFound, error_codes::eNotSupportedOrNotInstalled});
  }
}

// noexcept, with everything caught: it runs inside a catch block, where an escaping second
// exception would end the program.
void SettingsCompatibilityFacadeImpl::RemoveCreatedTask(const qor::string8_t& profileName) const noexcept {
  try {
    const qor::result_t removed =
        tq_qor::TollenErrorToQorResult(GetTaskManager(pair_.locator.get())->DeleteProfile(profileName.c_str(), 0));
    // A failed removal is traced at the failure level and otherwise ignored.
    if (qor::failed(removed))
      qor::trace_parts(pair_.tracer.get(), qor::failure_trace_level, prefix::apply_task_settings,
                       "failed to remove the created task ", profileName, ": ",
                       qor::detail::result_text_t{removed, error_codes::DescribeResult(removed).text});
  } catch (...) {
    qor::HandleCurrentException(pair_.locator.get(), prefix::apply_task_settings);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::ApplyTaskSettings(const qor::string8_t& taskId,
                                                                 const qor::any_struct_t& settings) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::apply_task_settings, [&](CallLine& line) {
      line << "taskId: " << taskId << ", id:" << qor::text::hex_id_t(SettingsIdOf(settings));
    });
    const compatibility_layer::TaskIdParser parser(taskId);
    compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, task_settings, *this);
    // The envelope and its header name are checked before EnsureTaskExists, so malformed input
    // fails with no task created.
    const Task::Settings& envelope = EnvelopeOf(settings);
    qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::apply_task_settings,
                     "task settings serid: ", qor::text::hex_id_t(SettingsIdOf(envelope.settings)));
    // The task's profile is created and written under the header's name.
    RequireProfileName(envelope.header.name);
    const std::unique_ptr<SettingsManager> manager = CreateManager(task_settings);
    // A writing context bound to both the task's profile and the envelope's header.
    LegacySettingsFacade context(pair_.locator.get(), task_settings,
                                 CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), TaskProfileOf(parser), envelope.header, true,
                                 no_level);
    // Records whether the task existed before this call; that choice decides the rollback below.
    const bool existed = context.EnsureTaskExists(Task::Header(envelope.header));
    try {
      try {
        // An apply failure is handled here and rethrown, so the outer handler sees it again.
        manager->ApplyTaskSettings(settings, context);
      } catch (...) {
        qor::HandleCurrentException(pair_.locator.get(), prefix::apply_task_settings);
        throw;
      }
      // A failing save also triggers the rollback of a newly created task.
      context.SaveChanges();
    } catch (...) {
      // A task that did not exist before this call must not stay half written.
      if (!existed) RemoveCreatedTask(envelope.header.name);
      // The original exception, not anything from the removal, is what the outer handler answers.
      throw;
    }
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::apply_task_settings,
                                                   {error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetCurrentTaskList(qor::types::vector_t<TaskInfo>* tasks) {
  try {
    qor::trace_scope_t scope;
    // The call line carries no arguments.
    StartCall(scope, pair_.tracer.get(), prefix::get_current_task_list, [](CallLine&) {});
    RequireOutput(tasks);
    cTmProfileTree tree(no_details);
    ReadProfileTree(tree, task_tree_line);
    qor::types::vector_t<TaskInfo> found;
    CollectTasks(tree, found);
    TraceTaskList(pair_.tracer.get(), "Tasks list from TM: ", found);
    // Task types are matched against the task-settings entries. A type that no entry depends on is
    // traced at the failure level and left out.
    const qor::types::vector_t<SettingsInfo> supported = CreateManager(task_settings)->GetSupportedSettings();
    // The answer is built apart, the caller's entries first, and handed over only once nothing
    // can fail any more: a failed call leaves the caller's list as it was.
    qor::types::vector_t<TaskInfo> listed = *tasks;
    // Example: a caller list of 1 entry with 3 tasks found, 1 of them unsupported, ends with 3
    // entries.
    for (TaskInfo& task : found) {
      const SettingsInfo* entry = FindEntryForTaskType(supported, task.profileType);
      if (entry == nullptr) {
        qor::trace_parts(pair_.tracer.get(), qor::failure_trace_level, prefix::get_current_task_list,
                         "Unsupported task: ", task.profileName, "@", task.profileType);
        continue;
      }
      // Each listed task takes the id of the settings entry for its type.
      task.id = entry->id;
      listed.push_back(std::move(task));
    }
    TraceTaskList(pair_.tracer.get(), "Tasks list: ", listed);
    *tasks = std::move(listed);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_current_task_list);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfo(const qor::string8_t& taskId, TaskInfo* info,
                                                           qor::bool_t withProgress) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_info, [&](CallLine& line) {
      line << "taskId: " << taskId << ", withProgress: " << static_cast<uint32_t>(withProgress ? 1 : 0);
    });
    RequireOutput(info);
    const compatibility_layer::TaskIdParser parser(taskId);
    // A numbered instance of a group task is one of the product's own tasks.
    const SettingsType type =
        compatibility_layer::SplitTaskProfileName(parser.profileName).second != 0 ? task_instance_settings
                                                                                   : task_settings;
    // Support is checked under the chosen type; a name whose split gives a non-zero number is
    // checked as instance settings.
    compatibility_layer::ThrowIfSettingsNotSupported(parser.settingsId, type, *this);
    // withProgress asks for the statistics object, which DetailedTaskInfo needs before it can fill
    // in progress.
    cTmProfileInfo profile(withProgress ? with_statistics : no_details);
    const qor::result_t read =
        tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(parser.profileName.c_str(), &profile));
    // Any failed read is answered as eCompatibilitySpecificNotFound after the converted result is
    // traced.
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), task_info_line, task_call::profile_by_task_id, read,
                              prefix::get_task_info, task_call::profile_info_failed);
      return error_codes::eCompatibilitySpecificNotFound;
    }
    TaskInfo found = DetailedTaskInfo(profile);
    // The id is the one parsed from the task id, not read from the record.
    found.id = parser.settingsId;
    // The answer is handed over last: its trace may still run out of memory.
    TraceTaskInfo(pair_.locator.get(), pair_.tracer.get(), prefix::get_task_info, "task info ", found);
    *info = std::move(found);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(
        pair_.tracer.get(), prefix::get_task_info,
        {error_codes::eCompatibilitySpecificNotFound, error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoById(uint32_t taskId, TaskInfo* info) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_info_by_id,
              [&](CallLine& line) { line << "taskId: " << taskId; });
    RequireOutput(info);
    cTmProfileInfo profile(with_statistics);
    // Looked up by the task manager's numeric id; this method does not set the answer's id field.
    const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager_->GetTaskInfo(taskId, &profile));
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), task_by_id_line, task_call::task_by_id, read,
                              prefix::get_task_info_by_id, task_call::task_info_failed);
      return error_codes::eCompatibilitySpecificNotFound;
    }
    TaskInfo found = DetailedTaskInfo(profile);
    TraceTaskInfo(pair_.locator.get(), pair_.tracer.get(), prefix::get_task_info_by_id, "task info ", found);
    *info = std::move(found);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(
        pair_.tracer.get(), prefix::get_task_info_by_id,
        {error_codes::eCompatibilitySpecificNotFound, error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByRuntimeId(uint32_t runtimeId, TaskInfo* info,
                                                                      qor::any_struct_t* statistics) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_info_by_runtime_id,
              [&](CallLine& line) { line << "taskId: " << runtimeId; });
    // Both outputs are required before the task manager is asked.
    RequireOutput(info);
    RequireOutput(statistics);
    cTmProfileInfo profile(with_statistics);
    const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager_->GetTaskInfo(runtimeId, &profile));
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), task_by_runtime_id_line, task_call::task_by_id, read,
                              prefix::get_task_info_by_runtime_id, task_call::task_info_failed);
      return error_codes::eCompatibilitySpecificNotFound;
    }
    // Both outputs are written only once both are made: a failed conversion leaves them alone.
    TaskInfo read_info = DetailedTaskInfo(profile);
    // Statistics are mandatory here: a task without them fails the whole call, and neither output
    // is written.
    qor::any_struct_t converted =
        ConvertStatisticsOf(pair_.locator.get(), profile, runtime_statistics_line, prefix::get_task_info_by_runtime_id);
    TraceTaskInfo(pair_.locator.get(), pair_.tracer.get(), prefix::get_task_info_by_runtime_id, "taskInfo: ",
                  read_info);
    *info = std::move(read_info);
    *statistics = std::move(converted);
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(
        pair_.tracer.get(), prefix::get_task_info_by_runtime_id,
        {error_codes::eCompatibilitySpecificNotFound, error_codes::eNotSupportedOrNotInstalled});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskInfoByProfileName(const qor::string8_t& profileName,
                                                                        TaskInfo* info) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_info_by_profile_name,
              [&](CallLine& line) { line << "profileName: " << profileName; });
    RequireOutput(info);
    RequireProfileName(profileName);
    // Only the base record is read, so the answer keeps no_progress and has no times or settings
    // id.
    cStruct160C00 profile;
    const qor::result_t read =
        tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(profileName.c_str(), &profile));
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), task_by_name_line, task_call::profile_by_name, read,
                              prefix::get_task_info_by_profile_name, task_call::profile_info_failed);
      // Unlike the other reads, the task manager's converted result is returned as it is.
      return read;
    }
    TaskInfo found = BaseTaskInfo(profile);
    TraceTaskInfo(pair_.locator.get(), pair_.tracer.get(), prefix::get_task_info_by_profile_name, "task info ",
                  found);
    *info = std::move(found);
    return qor::results::ok;
  } catch (...) {
    // Exceptions go through the plain handler, with no expected codes.
    return qor::HandleCurrentException(pair_.locator.get(), prefix::get_task_info_by_profile_name);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::DeleteTask(const qor::string8_t& taskId) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::delete_task, [&](CallLine& line) { line << "taskId: " << taskId; });
    const compatibility_layer::TaskIdParser parser(taskId);
    const qor::string8_t& name = parser.profileName;
    const tollen::error_t deleted = taskManager_->DeleteProfile2(name.c_str(), 0);
    // A success or a profile that is already gone both count as deleted.
    if (deleted == 0 || deleted == deletion::profile_gone) return qor::results::ok;
    // The two recognized failures throw their own compatibility codes; any other answer is
    // converted.
    if (deleted == deletion::not_found)
      throw qor::CheckResultFailedException(facade_file, delete_not_found_line,
                                            error_codes::eCompatibilitySpecificNotFound)
          << prefix::delete_task << "not found " << name;
    if (deleted == deletion::not_compatible)
      throw qor::CheckResultFailedException(facade_file, delete_not_compatible_line,
                                            error_codes::eOperationNotCompatible)
          << prefix::delete_task << "operation not compatible for " << name;
    const qor::result_t converted = tq_qor::TollenErrorToQorResult(deleted);
    // Example of the last branch: a non-zero answer that converts to a success is traced at the
    // expected-failure level and still answered ok.
    if (qor::failed(converted))
      throw qor::CheckResultFailedException(facade_file, delete_failed_line, converted)
          << prefix::delete_task << " failed DeleteProfile2(" << name << ")";
    qor::trace_parts(pair_.tracer.get(), qor::expected_failure_trace_level, prefix::delete_task, " DeleteProfile2(",
                     name, ") returned uncommon result ",
                     qor::detail::result_text_t{converted, error_codes::DescribeResult(converted).text});
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentException(pair_.locator.get(), prefix::delete_task);
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::GetTaskStatistics(const qor::string8_t& profileName,
                                                                 qor::any_struct_t* statistics) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::get_task_statistics,
              [&](CallLine& line) { line << "profileName: " << profileName; });
    RequireOutput(statistics);
    RequireProfileName(profileName);
    // Read with the statistics object; a read failure is answered as
    // eCompatibilitySpecificNotFound.
    cTmProfileInfo profile(with_statistics);
    const qor::result_t read =
        tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(profileName.c_str(), &profile));
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), statistics_read_line, task_call::profile_by_name, read,
                              prefix::get_task_statistics, task_call::profile_info_failed);
      return error_codes::eCompatibilitySpecificNotFound;
    }
    *statistics =
        ConvertStatisticsOf(pair_.locator.get(), profile, missing_statistics_line, prefix::get_task_statistics);
    // The trace views the converted structure rather than the record's statistics.
    if (qor::IsTraceLevelEnabled(pair_.tracer.get(), qor::trace_scope_t::method_level))
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::get_task_statistics,
                       "statistic info: ",
                       meta::helpers::ToJsonForTrace(pair_.locator.get(), meta::helpers::ViewOf(*statistics)));
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::get_task_statistics,
                                                   {error_codes::eCompatibilitySpecificNotFound});
  }
}

qor::result_t SettingsCompatibilityFacadeImpl::IsSupportedTaskStatistics(const qor::string8_t& profileName,
                                                                         qor::bool_t* supported) {
  try {
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::is_supported_task_statistics,
              [&](CallLine& line) { line << "profileName: " << profileName; });
    RequireOutput(supported);
    RequireProfileName(profileName);
    cTmProfileInfo profile(with_statistics);
    const qor::result_t read =
        tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(profileName.c_str(), &profile));
    if (qor::failed(read)) {
      TraceTaskManagerFailure(pair_.tracer.get(), statistics_support_line, task_call::profile_by_name, read,
                              prefix::is_supported_task_statistics, task_call::profile_info_failed);
      return error_codes::eCompatibilitySpecificNotFound;
    }
    *supported = StatisticsOf(profile) != nullptr;
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::is_supported_task_statistics,
                                                   {error_codes::eCompatibilitySpecificNotFound});
  }
}

}  // namespace dremo_settings_compatibility
