// The PLC, performance analyzer and integrity monitor converters through the loaded setmorph:
// the settings and task routes of the module's settings managers over the older framework's
// stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "profile_store.h"

namespace {

using dremo_settings_compatibility::ProfileInfo;
using dremo_settings_compatibility::SettingsType;
using facade_host::Host;
namespace Task = dremo_settings_compatibility::Task;

// Each converter with the types whose task lists hold it, its profile and settings class, and
// settings that differ from the defaults.
struct Converter {
  // The settings class id of the converter: Settings() and Envelope() draw its defaults through
  // it, and GetTaskSettings is asked for it on the read back.
  uint32_t id;
  // The settings-manager types whose task lists hold this converter; the round-trip test runs once
  // for each of them.
  std::vector<uint32_t> taskTypes;
  // Whether the with-name routes hand the converter the task's own profile.
  bool readsTaskProfile;
  // The name of the converter's own profile in the store; when the with-name route applies, the
  // task's profile is this name plus "_task".
  const char* profile;
  // The task type name, written both into the stored profile and into the envelope's header.
  const char* profileType;
  // Fills the stored profile's settings object; null leaves it as constructed.
  facade_host::SettingsSetup setup;
  // JSON read over the converter's default settings by Settings(), so any field it does not name
  // keeps its default.
  const char* settings;
};

// Of the five rows, only PerfAnalyzer takes the with-name route on no type. PerfAnalyzer and the
// on-demand monitor task also sit in the task list of type 3, where no row takes that route.
const Converter converters[] = {
    {0x2ced1703, {2, 6}, true, "PlcInvestigateTask", "plc_investigate", &facade_host::Plain<cPlcInvestigatorSettings>,
     R"({"plcConfigList":{"QXPOLV_Val":[{"id":"plc-1","plcType":5,"settings":{"password":"pw","login":"op"},)"
     R"("endpoints":[{"ipAddress":"10.0.0.1","portNumber":102}]}],"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}})"},
    {0xa32c16d0, {2, 6}, true, "PlcCheckTask", "plc_check", &facade_host::Plain<cPlcCheckerSettings>,
     R"({"plcConfigList":{"QXPOLV_Val":[{"id":"plc-2","plcType":17,"enabled":false,"pollingInterval":7,)"
     R"("goodFirmwares":[{"timestamp":1,"plcInfo":"v1"}]}],"QXPOLV_Mnd":true},)"
     R"("performOnce":{"QXPOLV_Val":true,"QXPOLV_ValLck":true}})"},
    {0x089c84ac, {2, 3, 6}, false, "PerfAnalyzer", "perf_analyzer", &facade_host::Plain<cPerfAnalyzerSettings>,
     R"({"durationHours":{"QXPOLV_Val":5,"QXPOLV_Mnd":true},"durationUnit":{"QXPOLV_Val":1},)"
     R"("limitScope":{"QXPOLV_Val":true},"scope":{"QXPOLV_Val":[{"enabled":false,"directory":"C:\\logs"}]}})"},
    {0x18e34122, {2, 6}, true, "SystemIntegrityMonitor", "sim", &facade_host::Plain<cSimSettings>,
     R"({"enabled":{"QXPOLV_Val":true,"QXPOLV_Mnd":true},"fileMonitoringSettings":{"rules":{"QXPOLV_Val":)"
     R"([{"id":"f","scope":{"path":"C:\\Windows"},"hashMode":2}]},"monitoringMode":{"QXPOLV_Val":0}},)"
     R"("deviceMonitoringSettings":{"severity":{"QXPOLV_Val":2,"QXPOLV_ValLck":true}}})"},
    {0xda246c83, {2, 3, 6}, true, "SystemIntegrityMonitorOnDemandTask", "sim_on_demand",
     &facade_host::Plain<cSimOnDemandTaskSettings>,
     R"({"verificationMode":{"QXPOLV_Val":2},"internalMigrationContext":{"QXPOLV_Val":"ctx","QXPOLV_Mnd":true},)"
     R"("registryMonitoringSettings":{"rules":{"QXPOLV_Val":[{"id":"r","scope":{"path":"HKLM\\A","objectType":1,)"
     R"("valueNames":["a","b"]}}]}},"caseSensitive":{"QXPOLV_Val":false}})"},
};

// A settings id with no Converter row: its task is applied with nothing but its default settings.
constexpr uint32_t on_access_task = 0x2b28c511;

class MonitorSettings : public testing::Test {
 protected:
  // The host is destroyed before the heap is counted, so anything it still holds is freed first;
  // any block the test leaves behind makes the count differ from the one taken at construction.
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  // Settings are compared as JSON text made through the host's locator, so this needs host_ to be
  // emplaced.
  std::string Json(const qor::any_struct_t& settings) {
    const qor::string8_t text = meta::helpers::ToJsonOrThrow(host_->locator.get(), meta::helpers::ViewOf(settings));
    return std::string(text.data(), text.size());
  }
  // The converter's JSON is laid over the defaults of its id, so the applied settings differ from
  // the defaults only where the JSON says so.
  qor::any_struct_t Settings(const Converter& converter) {
    qor::any_struct_t settings = host_->DefaultSettings(converter.id);
    meta::helpers::FromJson(host_->locator.get(), qor::string8_t(converter.settings), converter.id,
                            settings.object());
    return settings;
  }

  // A task profile as the task manager names it.
  static void AddTaskProfile(ProfileStore& store, const std::string& name, const char* type,
                             facade_host::SettingsSetup setup) {
    // operator[] creates the entry under the name the task manager uses, or reuses an existing
    // one.
    cTmProfileInfo& profile = store.profiles[name];
    EXPECT_EQ(profile.m_profileName.assign(name.c_str(), tollen::code_pages::narrow_text), 0);
    EXPECT_EQ(profile.m_typeName.assign(type, tollen::code_pages::narrow_text), 0);
    if (setup != nullptr) setup(profile.m_settings);
  }
  // The envelope starts from the defaults of Task::Settings and gets a name, a type, a fixed
  // schedule and the settings moved into it, so the header is the same in every run.
  qor::any_struct_t Envelope(const std::string& name, const char* type, qor::any_struct_t settings) {
    qor::any_struct_t envelope = host_->DefaultSettings(schema::ser_id_v<Task::Settings>);
    Task::Settings& task = *static_cast<Task::Settings*>(envelope.object());
    task.header.name = name.c_str();
    task.header.type = type;
    task.header.schedule.mode = 1;
    task.header.schedule.type = 3;
    task.header.schedule.days = 1;
    task.settings = std::move(settings);
    return envelope;
  }

  // Taken when the fixture is built, before any test emplaces the host.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<Host> host_;
};

// The task envelope goes through the module's manager of each type whose task list holds the
// id; types 2 and 6 hand the converter the task's own profile, named in the envelope.
TEST_F(MonitorSettings, TaskSettingsRoundTripThroughEveryTaskList) {
  host_.emplace();
  const auto displayName = [](const cTmProfileInfo&) { return qor::string16_t(u"Task"); };
  for (const Converter& converter : converters) {
    for (const uint32_t type : converter.taskTypes) {
      SCOPED_TRACE(testing::Message() << std::hex << converter.id << " type " << type);
      // For example, 0x2ced1703 on type 2 gives "PlcInvestigateTask_task", while PerfAnalyzer on
      // type 2 and the on-demand task on type 3 keep the bare profile name.
      const bool withName = converter.readsTaskProfile && (type == 2 || type == 6);
      const std::string taskName = withName ? std::string(converter.profile) + "_task" : converter.profile;
      ProfileStore store;
      // The store always holds the converter's own profile, and a separate task profile when
      // needed, so a write to the wrong one can be seen.
      AddTaskProfile(store, converter.profile, converter.profileType, converter.setup);
      if (withName) AddTaskProfile(store, taskName, converter.profileType, converter.setup);
      const auto manager = host_->SettingsManager(type);
      ASSERT_NE(manager, nullptr);
      const qor::any_struct_t applied = Settings(converter);
      const qor::any_struct_t envelope = Envelope(taskName, converter.profileType, applied);
      // When the apply throws, the tracer's texts are printed to show where it failed.
      ASSERT_NO_THROW(manager->ApplyTaskSettings(envelope, store)) << testing::PrintToString(host_->tracer->texts(300));
      // The first write has to go to the profile named in the envelope.
      EXPECT_EQ(store.written.front(), taskName);

      const ProfileInfo profile(qor::string8_t(taskName.c_str()), qor::string8_t(converter.profileType), true, false);
      const qor::any_struct_t read = manager->GetTaskSettings(converter.id, store, profile, displayName);
      // Only the inner settings are compared, not the envelope's header.
      EXPECT_EQ(Json(static_cast<const Task::Settings*>(read.object())->settings), Json(applied));
      if (withName) {
        EXPECT_EQ(std::count(store.written.begin(), store.written.end(), converter.profile), 0)
            << "the converter's own profile is left alone";
      }
    }
  }
}

TEST_F(MonitorSettings, TheOnAccessEnvelopeCarriesDefaultComponentSettings) {
  host_.emplace();
  for (const uint32_t type : {2u, 6u}) {
    SCOPED_TRACE(type);
    ProfileStore store;
    AddTaskProfile(store, "SystemIntegrityMonitorOnAccessTask", "sim_on_access", nullptr);
    const auto manager = host_->SettingsManager(type);
    const qor::any_struct_t envelope =
        Envelope("SystemIntegrityMonitorOnAccessTask", "sim_on_access", host_->DefaultSettings(on_access_task));
    ASSERT_NO_THROW(manager->ApplyTaskSettings(envelope, store)) << testing::PrintToString(host_->tracer->texts(300));
    const ProfileInfo profile(qor::string8_t("SystemIntegrityMonitorOnAccessTask"), qor::string8_t("sim_on_access"),
                              true, false);
    const qor::any_struct_t read = manager->GetTaskSettings(on_access_task, store, profile,
                                                            [](const cTmProfileInfo&) { return qor::string16_t(); });
    const qor::any_struct_t& settings = static_cast<const Task::Settings*>(read.object())->settings;
    // Checked before the descriptor is dereferenced for its serId.
    ASSERT_NE(settings.descriptor(), nullptr);
    EXPECT_EQ(settings.descriptor()->serId, on_access_task);
    // Default settings that survive the round trip serialize to an empty object.
    EXPECT_EQ(Json(settings), "{}");
  }
}

}  // namespace
