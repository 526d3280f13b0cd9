#pragma once

// Round trips of the converters' settings through the real dispatch: the settings as JSON
// text for comparing whole structures, flags included, and the task routes with a task
// profile named after the converter's own.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "../manager_fixture.h"
#include "converter_bindings.h"
#include "platform/helpers/qor_struct_to_json.h"

class SettingsRoundTripTest : public ManagerTest {
 protected:
  std::string Json(const qor::any_struct_t& settings) {
    const qor::string8_t text = meta::helpers::ToJsonOrThrow(host_.services(), meta::helpers::ViewOf(settings));
    return std::string(text.data(), text.size());
  }

  // A default structure of the id holding `settings`.
  template <typename Settings>
  qor::any_struct_t Holding(uint32_t settingsId, const Settings& settings) {
    qor::any_struct_t holder = Hold(settingsId);
    *static_cast<Settings*>(holder.object()) = settings;
    return holder;
  }

  dremo_settings_compatibility::SettingsManager RealManager(uint32_t type) {
    return Manager<dremo_settings_compatibility::ConverterFor>(type);
  }

  // The settings applied through the real dispatch of each type and read back from `access`.
  void ExpectDispatchRoundTrip(const qor::any_struct_t& applied, std::initializer_list<uint32_t> types,
                               dremo_settings_compatibility::IProfileSettingsAccess& access) {
    for (const uint32_t type : types) {
      SCOPED_TRACE(type);
      dremo_settings_compatibility::SettingsManager manager = RealManager(type);
      manager.ApplySettings(applied, access);
      EXPECT_EQ(Json(manager.GetSettings(applied.descriptor()->serId, access)), Json(applied));
    }
  }

  // Names the task profile as the task manager would.
  void NameProfile(const char* name, const char* type) {
    cTmProfileInfo& profile = store_.profiles[name];
    profile.m_profileName.assign(name, tollen::code_pages::narrow_text);
    profile.m_typeName.assign(type, tollen::code_pages::narrow_text);
  }

  // The component settings applied through the task functors of type 2 in an envelope of the
  // task profile, then read back through them.
  qor::any_struct_t TaskRoundTrip(const qor::any_struct_t& applied, const char* name, const char* type) {
    namespace dsc = dremo_settings_compatibility;
    NameProfile(name, type);
    dsc::SettingsManager manager = RealManager(2);
    qor::any_struct_t envelope = Hold(schema::ser_id_v<dsc::Task::Settings>);
    dsc::Task::Settings& task = *static_cast<dsc::Task::Settings*>(envelope.object());
    task.header.name = name;
    task.header.type = type;
    task.header.schedule.mode = 1;
    task.header.schedule.type = 3;
    task.header.schedule.days = 1;
    task.settings = applied;
    manager.ApplyTaskSettings(envelope, store_);
    const dsc::ProfileInfo profile(qor::string8_t(name), qor::string8_t(type), true, false);
    const qor::any_struct_t read = manager.GetTaskSettings(
        applied.descriptor()->serId, store_, profile, [](const cTmProfileInfo&) { return qor::string16_t(u"Task"); });
    return static_cast<const dsc::Task::Settings*>(read.object())->settings;
  }
};
