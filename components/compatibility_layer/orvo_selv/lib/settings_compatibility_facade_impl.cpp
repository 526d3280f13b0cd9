#include "settings_compatibility_facade_impl.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "components/compatibility_layer/error_codes.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "helpers/qor_struct_to_json.h"
#include "helpers/settings_trace_dump.h"
#include "installed_components.h"
#include "legacy_settings_facade.h"
#include "localized_text.h"
#include "policy_section_tables.h"
#include "qor/exception/exception.h"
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
constexpr const char* succeeded_check = "QOR_SUCCEEDED(_result)";

constexpr int32_t detail_level = 800;
constexpr SettingsType level_settings{5};
// The level a context applies when the settings carry none.
constexpr int32_t no_level = LegacySettingsFacade::no_level;

// What DeletePolicyProfile writes: an empty policy of the type, which removes it.
constexpr uint32_t policy_request_mask = 0x200008;
constexpr uint32_t policy_write_flags = 0x1000000;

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
}  // namespace prefix

using CallLine = qor::text::string_writer_t<qor::string16_t>;

// The call's begin and end at 700: the prefix, then what `arguments` writes. The line is
// built only when the tracer takes the level.
template <typename Arguments>
void StartCall(qor::trace_scope_t& scope, qor::ITracer* tracer, const char* prefix, Arguments&& arguments) {
  if (!qor::IsTraceLevelEnabled(tracer, qor::trace_scope_t::method_level)) return;
  qor::string16_t line;
  CallLine writer(line);
  writer << prefix;
  arguments(writer);
  scope.start(qor::objptr_t<qor::ITracer>(tracer), line);
}

CallLine& operator<<(CallLine& writer, const qor::string8_t& text) { return writer << text.c_str(); }

uint32_t SettingsIdOf(const qor::any_struct_t& settings) noexcept {
  return settings.descriptor() == nullptr ? 0 : settings.get_anyptr().serId;
}

template <typename T>
void RequireOutput(const T* out) {
  if (out == nullptr) throw qor::ResultCodeException(qor::results::invalid_argument);
}

const SettingsInfo* FindEntry(const qor::types::vector_t<SettingsInfo>& list, uint32_t settingsId) {
  const auto found =
      std::find_if(list.begin(), list.end(), [settingsId](const SettingsInfo& entry) { return entry.id == settingsId; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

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

qor::string16_t DisplayNameProvider::operator()(const cTmProfileInfo& profile) const {
  const qor::string16_t key = tq_qor::ToQorString(profile.m_profileName);
  qor::string16_t text;
  if (LoadLocalizedText(textProvider.get(), qor::string16_t(display_name_section), key, text) == qor::results::not_found)
    LoadLocalizedText(textProvider.get(), qor::string16_t(description_section), key, text);
  return text;
}

SettingsCompatibilityFacadeImpl::SettingsCompatibilityFacadeImpl(qor::IServiceLocator* locator,
                                                                 qor::objptr_t<ISettingsManagerFactory> factory)
    : pair_(locator),
      taskManager_(GetTaskManager(locator)),
      displayNameProvider_{qor::GetInterface<ILocalizedTextProvider>(locator)},
      factory_(std::move(factory)) {}

std::unique_ptr<SettingsManager> SettingsCompatibilityFacadeImpl::CreateManager(SettingsType type) const {
  return factory_->CreateSettingsManager(type);
}

void SettingsCompatibilityFacadeImpl::ReadProfileTree(cTmProfileTree& tree, int32_t line) const {
  const qor::result_t read = tq_qor::TollenErrorToQorResult(taskManager_->GetProfileInfo(nullptr, &tree));
  if (qor::failed(read)) throw qor::CheckResultFailedException(facade_file, line, succeeded_check, read);
}

bool SettingsCompatibilityFacadeImpl::CarriesLevel(uint32_t settingsId, SettingsType type) noexcept {
  return type == level_settings && SettingsIdsWithLevel.contains(settingsId);
}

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
    ReadProfileTree(tree, supported_tree_line);
    qor::types::vector_t<SettingsInfo> supported = CreateManager(type)->GetSupportedSettings();
    for (SettingsInfo& entry : supported) {
      CheckInstalledComponents(taskManager_, pair_.locator.get(), tree, entry.dependentProfiles, type);
      if (IsOffered(entry)) settings->push_back(entry);
    }
    if (qor::IsTraceLevelEnabled(pair_.tracer.get(), qor::trace_scope_t::method_level)) {
      qor::string8_t listed("[ ");
      bool first = true;
      for (const SettingsInfo& entry : *settings) {
        if (!first) listed.append(",");
        listed.append(meta::helpers::ToJsonForTrace(pair_.locator.get(), &entry));
        first = false;
      }
      listed.append(" ]");
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::get_supported_settings,
                     "settingsInfo: ", listed);
    }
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
    const qor::result_t listed = SettingsCompatibilityFacadeImpl::GetSupportedSettings(&supported, type);
    if (qor::failed(listed))
      throw qor::CheckResultFailedException(facade_file, description_list_line, succeeded_check, listed);
    if (FindEntry(supported, settingsId) == nullptr)
      throw qor::CheckResultFailedException(facade_file, description_unsupported_line, succeeded_check,
                                            qor::results::not_found);

    const auto texts = qor::GetInterface<ILocalizedTextProvider>(pair_.locator.get());
    if (!texts) throw qor::CheckResultFailedException(facade_file, description_list_line, qor::results::no_interface);
    const SettingsDescriptions descriptions =
        CreateManager(type)->GetSupportedSettingsDescriptions([&](const qor::string16_t& key) {
          qor::string16_t text;
          LoadLocalizedText(texts.get(), qor::string16_t(description_section), key, text);
          return text;
        });
    const auto found = descriptions.find(settingsId);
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
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, false, no_level);
    *settings = manager->GetSettings(settingsId, context);
    return qor::results::ok;
  } catch (...) {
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
    const uint32_t settingsId = SettingsIdOf(settings);
    qor::trace_scope_t scope;
    StartCall(scope, pair_.tracer.get(), prefix::apply_settings, [&](CallLine& line) {
      line << "id: " << qor::text::hex_id_t(settingsId) << ", type : " << static_cast<uint32_t>(type);
    });
    compatibility_layer::ThrowIfSettingsNotSupported(settingsId, type, *this);
    int32_t level = no_level;
    if (CarriesLevel(settingsId, type)) {
      const uint32_t derived = LevelOf(settings);
      qor::trace_parts(pair_.tracer.get(), qor::trace_scope_t::method_level, prefix::apply_settings, "basedOnLevel: ",
                     derived);
      level = static_cast<int32_t>(derived);
    }
    const std::unique_ptr<SettingsManager> manager = CreateManager(type);
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, true, level);
    manager->ApplySettings(settings, context);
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
    const qor::result_t named = tq_qor::AssignTollenString(profileType, policy.m_typeName);
    if (qor::failed(named)) throw qor::CheckResultFailedException(facade_file, policy_write_line, succeeded_check, named);
    const qor::result_t written =
        tq_qor::TollenErrorToQorResult(taskManager_->SetProfileInfo(nullptr, &policy, 0, policy_write_flags));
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
    const std::unique_ptr<SettingsManager> manager = CreateManager(type);
    LegacySettingsFacade context(pair_.locator.get(), type, CollectDependentProfiles(manager->GetSupportedSettings()),
                                 GetTaskManager(pair_.locator.get()), std::nullopt, std::nullopt, true, no_level);
    for (const qor::any_struct_t& element : settings) {
      const uint32_t settingsId = SettingsIdOf(element);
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
    context.SaveChanges();
    return qor::results::ok;
  } catch (...) {
    return qor::HandleCurrentExceptionWithExpected(pair_.tracer.get(), prefix::apply_aggregated_settings,
                                                   {error_codes::eCompatibilitySpecificNotFound});
  }
}

}  // namespace dremo_settings_compatibility
