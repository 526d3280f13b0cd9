/*
 * Provides read-only settings access for one level. Each profile lookup takes the base facade's
 * cached record and then has the task manager overwrite its settings with the level's preset. A
 * manager reads profiles through operator[], and the two writing entry points always throw. A
 * manager driven through this accessor can therefore read presets but never persist them.
 */
#include "settings_by_level_tm_accessor.h"

#include <optional>

#include "qor/exception/exception.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_stream.h"

namespace compatibility_layer {

namespace {
constexpr const char* accessor_file = "components/compatibility_layer/orvo_selv/lib/settings_by_level_tm_accessor";
constexpr int32_t preset_line = 40;
constexpr int32_t save_line = 52;
constexpr int32_t ensure_task_line = 58;
constexpr int32_t detail_level = 800;
constexpr const char* read_prefix = "compatibility_layer::SettingsByLevelAccessor::operator []";
}  // namespace

// The base facade gets no task profile, no task header, the false flag and no level; only the
// level and the switch-on choice are kept here.
SettingsByLevelAccessor::SettingsByLevelAccessor(uint32_t level, qor::IServiceLocator* locator,
                                                 dremo_settings_compatibility::SettingsType settingsType,
                                                 const dremo_settings_compatibility::DependentProfiles& dependentProfiles,
                                                 TollenTaskManager* taskManager, bool switchOn)
    : LegacySettingsFacade(locator, settingsType, dependentProfiles, taskManager, std::nullopt, std::nullopt, false,
                           no_level),
      level_(level),
      switchOn_(switchOn) {}

cTmProfileInfo& SettingsByLevelAccessor::operator[](const qor::string8_t& profileName) {
  cTmProfileInfo& record = LegacySettingsFacade::operator[](profileName);
  // The switch-on happens on the record before the task manager fills it.
  if (switchOn_) record.m_settings.m_enabled = 1;
  // The settings level is converted to the task manager's own numbering before the read.
  const int32_t productLevel = dremo_settings_compatibility::ToTollenLevel(static_cast<int32_t>(level_));
  const qor::result_t read = tq_qor::TollenErrorToQorResult(
      taskManager()->GetSettingsByLevel(profileName.c_str(), productLevel, 0, &record.m_settings));
  if (qor::failed(read))
    throw qor::CheckResultFailedException(accessor_file, preset_line, "QOR_SUCCEEDED(_result)", read)
        << read_prefix << " GetSettingsByLevel failed";
  // Traces the level field of the record as the task manager's read left it.
  qor::trace_parts(tracer(), detail_level, read_prefix, ": level = ", static_cast<uint32_t>(record.m_settings.m_level));
  return record;
}

void SettingsByLevelAccessor::SaveChanges() {
  throw qor::CheckResultFailedException(accessor_file, save_line, qor::results::not_supported)
      << "compatibility_layer::SettingsByLevelAccessor::SaveChanges";
}

bool SettingsByLevelAccessor::EnsureTaskExists(const dremo_settings_compatibility::Task::Header&) {
  throw qor::CheckResultFailedException(accessor_file, ensure_task_line, qor::results::not_supported)
      << "compatibility_layer::SettingsByLevelAccessor::EnsureTaskExists";
}

}  // namespace compatibility_layer
