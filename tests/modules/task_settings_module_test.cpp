// The task routes of the loaded setmorph: a settings manager from the module's factory applies
// a task envelope to the test's profile store and reads it back, under every task type whose
// dispatch list holds the id.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "profile_store.h"

namespace {

namespace dsc = dremo_settings_compatibility;
using facade_host::Host;

// A bound task converter: its own profile, the settings object the product keeps there, the
// task types whose lists hold it, and a change of its default structure that a round trip has
// to carry. `takesTaskProfile`: the with-name routes (types 2 and 6) convert the task's own
// profile instead of the converter's.
struct TaskConverter {
  uint32_t id;
  const char* profile;
  const char* profileType;
  facade_host::SettingsSetup setup;
  std::vector<uint32_t> types;
  const char* change;
  bool takesTaskProfile;
};

const std::vector<TaskConverter> task_converters = {
    {0x0a318de1, "Updater", "updater", &facade_host::Plain<cGroupUpdateTaskSettings>, {3, 2, 6},
     R"({"mobile":{"region":{"QXPOLV_Val":"EU","QXPOLV_Mnd":true},)"
     R"("sources":{"QXPOLV_Val":[{"enabled":true,"path":"https://updates","type":5}],"QXPOLV_ValLck":true}}})",
     true},
    {0xa00fd8b5, "IntegrityCheck", "integrity_check", nullptr, {3, 2, 6}, nullptr, false},
    {0xecd2a91b, "Rollback", "rollback", &facade_host::Plain<cStruct173B4BA1>, {3, 2, 6}, nullptr, true},
    {0xf3975576, "DremoServerBinding", "dremo_server_binding", &facade_host::Plain<cStruct581DEA24>, {3, 2},
     R"({"type":{"QXPOLV_Val":2},"passwordSalt":{"QXPOLV_Val":"AAECAw==","QXPOLV_Mnd":true},)"
     R"("iterations":{"QXPOLV_Val":1000,"QXPOLV_ValLck":true}})",
     false},
    {0x74d21c32, "LogInspector", "log_inspector", &facade_host::Plain<product::log_inspector::Settings>, {2, 6},
     R"({"predefinedRules":{"bruteForce":{"countFailure":{"QXPOLV_Val":25,"QXPOLV_Mnd":true}}},)"
     R"("customRules":{"rules":{"QXPOLV_Val":[{"enable":true,"ruleName":"Logon","logName":"Security",)"
     R"("source":"","eventIds":[4625,4625,4624]}],"QXPOLV_ValLck":true}}})",
     true},
    {0x6855cf1f, "SigmaEventsMonitoring", "sigma_events_monitoring", &facade_host::Plain<product::sigma::Settings>,
     {6},
     R"({"enabled":{"QXPOLV_Val":false},"ruleCollections":{"QXPOLV_Val":[{"enable":true,"source":3,)"
     R"("name":"Hunting","rules":[{"title":"Encoded command","description":"","id":"r1","enable":false,)"
     R"("author":"SOC","sigmaData":"title: Encoded command","startup":2}],"mode":1}],"QXPOLV_Mnd":true}})",
     true},
    {0xa23d5680, "Inventory_Scan", "inventory", &facade_host::Plain<cStructA4659C2A>, {3, 2, 6},
     R"({"scanObjectsWithFlags":{"QXPOLV_Val":[{"enabled":true,"type":2,"path":"C:\\apps","recursive":true,)"
     R"("scanFlags":{"scanDll":true,"scanMsi":false}}],"QXPOLV_Mnd":true},)"
     R"("useTimeLimit":{"QXPOLV_Val":true,"QXPOLV_ValLck":true},"timeLimit":{"QXPOLV_Val":60,"QXPOLV_ValLck":true},)"
     R"("exclusions":{"QXPOLV_Val":[{"isRecursive":false,"path":"C:\\tmp"}]},)"
     R"("rulesGeneration":{"filename":{"QXPOLV_Val":"rules.xml","QXPOLV_Mnd":true},)"
     R"("rulesSettings":{"reserveCriterion":{"QXPOLV_Val":2,"QXPOLV_ValLck":true}}}})",
     true},
    {0x20cb9910, "OvalScanTask", "ovalscan", &facade_host::Plain<cStructF2951EBF>, {3, 2},
     R"({"packages":{"QXPOLV_Val":[{"url":"","description":"d","defLink":"https://def","data":"AQI=",)"
     R"("useVariables":true,"variables":"Aw=="}],"QXPOLV_Mnd":true},"scan_mode":{"QXPOLV_Val":2},)"
     R"("directives":{"QXPOLV_Val":[{"includeTrueDefinition":false,"includeFalseDefinition":true,)"
     R"("includeUnknownDefinition":false,"includeErrorDefinition":false,"includeNotEvaluatedDefinition":false,)"
     R"("includeNotApplicableDefinition":false,"definitionClass":4,"useDirective":true}],"QXPOLV_ValLck":true}})",
     false},
};

std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

class TaskSettingsModule : public testing::Test {
 protected:
  void TearDown() override {
    store_.reset();
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  // The converter's own profile and a task profile of its kind, each with its settings object.
  void Start(const TaskConverter& converter) {
    store_.reset();
    host_.emplace();
    store_.emplace();
    for (const std::string& name : {std::string(converter.profile), TaskName(converter)}) {
      cTmProfileInfo& profile = store_->profiles[name];
      profile.m_profileName.assign(name.c_str(), tollen::code_pages::narrow_text);
      profile.m_typeName.assign(converter.profileType, tollen::code_pages::narrow_text);
      if (converter.setup != nullptr) converter.setup(profile.m_settings);
    }
  }

  static std::string TaskName(const TaskConverter& converter) { return std::string(converter.profile) + "Task"; }

  // The converter's default structure with its change laid over.
  qor::any_struct_t Changed(const TaskConverter& converter) {
    qor::any_struct_t settings = host_->DefaultSettings(converter.id);
    if (converter.change != nullptr)
      meta::helpers::FromJson(host_->locator.get(), qor::string8_t(converter.change), converter.id, settings.object());
    return settings;
  }

  qor::any_struct_t Envelope(const TaskConverter& converter, const qor::any_struct_t& settings) {
    qor::any_struct_t envelope = host_->DefaultSettings(schema::ser_id_v<dsc::Task::Settings>);
    auto& task = *static_cast<dsc::Task::Settings*>(envelope.object());
    task.header.name = TaskName(converter).c_str();
    task.header.type = converter.profileType;
    task.header.schedule.mode = 1;
    task.header.schedule.type = 3;
    task.header.schedule.days = 1;
    task.settings = settings;
    return envelope;
  }

  // The component settings of the task as the manager of the type reads them.
  qor::any_struct_t ReadTask(const TaskConverter& converter, uint32_t type) {
    const dsc::ProfileInfo task(qor::string8_t(TaskName(converter).c_str()), qor::string8_t(converter.profileType),
                                true, false);
    const qor::any_struct_t read = host_->SettingsManager(type)->GetTaskSettings(
        converter.id, *store_, task, [](const cTmProfileInfo&) { return qor::string16_t(u"Task"); });
    return static_cast<const dsc::Task::Settings*>(read.object())->settings;
  }

  // The converter's own profile, read as plain settings under the first of the task types
  // whose list holds the id.
  qor::any_struct_t ReadOwnProfile(const TaskConverter& converter) {
    for (const uint32_t type : {3u, 6u}) {
      const auto manager = host_->SettingsManager(type);
      for (const dsc::SettingsInfo& entry : manager->GetSupportedSettings())
        if (entry.id == converter.id) return manager->GetSettings(converter.id, *store_);
    }
    ADD_FAILURE() << "no plain settings list holds the id";
    return {};
  }

  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  std::optional<Host> host_;
  std::optional<ProfileStore> store_;
};

TEST_F(TaskSettingsModule, EveryTaskTypeOfAConverterAppliesAndReadsBackItsComponentSettings) {
  for (const TaskConverter& converter : task_converters) {
    SCOPED_TRACE(converter.id);
    for (const uint32_t type : converter.types) {
      SCOPED_TRACE(type);
      Start(converter);
      const qor::any_struct_t applied = Changed(converter);
      host_->SettingsManager(type)->ApplyTaskSettings(Envelope(converter, applied), *store_);
      EXPECT_EQ(Json(*host_, ReadTask(converter, type)), Json(*host_, applied))
          << testing::PrintToString(host_->tracer->texts(300));
      EXPECT_EQ(store_->written.front(), TaskName(converter)) << "the header goes to the task's profile first";

      // The with-name types convert the task's own profile; the plain one the converter's.
      const bool ownProfileTouched = !(converter.takesTaskProfile && type != 3);
      const qor::any_struct_t own = ReadOwnProfile(converter);
      if (converter.change != nullptr) {
        EXPECT_EQ(Json(*host_, own) == Json(*host_, applied), ownProfileTouched);
      }
    }
  }
}

}  // namespace
