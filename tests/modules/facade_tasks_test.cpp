// The facade's task operations through the loaded setmorph over the stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "components/compatibility_layer/error_codes.h"
#include "facade_host.h"
#include "helpers/qor_struct_from_json.h"
#include "helpers/qor_struct_to_json.h"
#include "qor/tollen_result.h"
#include "qorhost/ioc_data_storage.h"

namespace {

using dremo_settings_compatibility::ISettingsCompatibilityFacade;
using dremo_settings_compatibility::SettingsInfo;
using dremo_settings_compatibility::SettingsType;
using dremo_settings_compatibility::TaskInfo;
using facade_host::Host;
using tollenhost::ProfileBuilder;

constexpr uint32_t objects_scan = 0x09cd4838;
constexpr uint32_t isolation_start = 0xe391bc03;
constexpr uint32_t isolation_stop = 0x1a60f361;
constexpr SettingsType task_settings{2};
// The task-capable converters whose tasks the facade serves.
constexpr uint32_t task_converters[] = {
    objects_scan, isolation_start, isolation_stop, 0x0a318de1, 0xa00fd8b5, 0xecd2a91b, 0xf3975576, 0x74d21c32,
    0x2ced1703,   0xa32c16d0,      0x089c84ac,     0x18e34122, 0xda246c83, 0x2b28c511, 0x98648e1f, 0x212f4182,
    0x44dcec50,   0xf8feb72a,      0x8070507b,     0xfb5602ca, 0x4e7946b1, 0xe585cffb,
    0x20cb9910};
constexpr qor::result_t not_found = qor::make_result(0x8000004C);
constexpr qor::result_t invalid_argument = qor::make_result(0x80000046);
constexpr qor::result_t conversion_failed = qor::make_result(0xA07F0001);
constexpr qor::result_t not_supported = qor::make_result(0xA07F0002);
constexpr qor::result_t specific_not_found = qor::make_result(0xA07F0003);
constexpr qor::result_t not_compatible = qor::make_result(0xA07F0005);
constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);
// The value a zero time reads back as (see the check on tasks[1].createTime). Times advance by
// 10000000 ticks per second: a record time of 1 reads back as this plus 10000000, and 86400 reads
// back as this plus 86400 * 10000000.
constexpr int64_t unix_epoch_ticks = 116444736000000000;
// Failure traces start with this path, then a colon, a number, the failed expression and its
// result. Several tests match those texts exactly or by substring.
constexpr char facade_file[] = "components/compatibility_layer/orvo_selv/lib/settings_compatibility_facade_impl";
// The facade's own traces open with this prefix, the method name and "] ".
const std::string facade_prefix = "[dremo_settings_compatibility::SettingsCompatibilityFacadeImpl::";

// Substring search over all texts; an empty list gives false.
bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// Serializes the struct through the host's locator, so two results compare by content whatever
// object holds them.
std::string Json(const Host& host, const qor::any_struct_t& settings) {
  return meta::helpers::ToJson(host.locator.get(), qor::struct_view_t{settings.object(), settings.descriptor(), nullptr})
      .c_str();
}

// Counts the task-manager calls recorded so far whose operation matches; `auto` makes `calls` a
// value, so later calls do not change this count.
unsigned CallsOf(const Host& host, const std::string& operation) {
  const auto calls = host.task_manager.calls();
  return static_cast<unsigned>(
      std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.operation == operation; }));
}

// A task of the management side: a profile that the product administers.
ProfileBuilder Task(const char* name, const char* type) {
  // An admin flag of 1 is what makes the task list take the profile; the list test shows a profile
  // with flags 3 left out.
  ProfileBuilder task(name, type);
  task.record().m_adminFlags = 1;
  return task;
}

// Each test builds one Host through Start or StartEmpty. TearDown compares live heap blocks with
// the count taken when the fixture was built, so any block the facade leaks fails the test.
class FacadeTasks : public testing::Test {
 protected:
  void TearDown() override {
    // Turns off any injected allocation failure before tear-down allocates or frees, so the leak
    // check is not disturbed by a sweep.
    hostenv::win32::heap_fail_nth_allocation(0);
    // The scheduler's update requests hold objects of the module, which goes with the host.
    if (host_) host_->task_manager.release_modifiers();
    // The host goes before the heap count is read, so its own blocks are freed first.
    host_.reset();
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  // The product with a profile for every listed settings id; new object-scan tasks start with
  // the scan's settings.
  Host& Start(bool customized = false) {
    // The product is filled before the "ods" task type is registered. That type's default object
    // is the objects-scan settings written into the builder, which is what a newly created "ods"
    // task starts from.
    Host& host = StartEmpty(customized);
    host.FillProduct();
    ProfileBuilder defaults("defaults", "ods");
    facade_host::ObjectsScan(defaults.record().m_settings);
    host.task_manager.add_task_type("ods", *defaults.record().m_settings.m_settingsObject.get());
    return host;
  }

  Host& StartEmpty(bool customized = false) {
    // `emplace` destroys any earlier host first, so tests that call Start once per case get a
    // fresh product each time.
    host_.emplace(customized);
    return *host_;
  }

  // The envelope that GetTaskSettings answers for the task, renamed when `name` is given.
  qor::any_struct_t Envelope(const char* taskId, const char* name = nullptr) {
    qor::any_struct_t envelope;
    // EXPECT rather than ASSERT: a failed read is recorded but the possibly empty envelope is
    // still returned to the caller.
    EXPECT_EQ(host_->Facade()->GetTaskSettings(qor::string8_t(taskId), &envelope), 0);
    // The rename is skipped on a null object. An empty string still counts as given, which is how
    // the refusal test builds an envelope with an empty name.
    if (name != nullptr && envelope.object() != nullptr)
      static_cast<dremo_settings_compatibility::Task::Settings*>(envelope.object())->header.name = name;
    return envelope;
  }

  // Taken at fixture construction, before any host exists.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  // Optional so TearDown can release the modifiers and then destroy the host in that order.
  std::optional<Host> host_;
};

// Every id that the facade serves tasks for, each with a task profile of its converter's kind
// next to the converter's own: the envelope (a rescheduled header and the component settings)
// reads back as applied, and no profile is created for a task that exists. A converter bound
// later is covered as long as facade_host.h names the settings object of its profile.
TEST_F(FacadeTasks, TaskSettingsRoundTripThroughApplyAndGet) {
  Host& host = Start();
  // The IOC data storage is registered in the locator under its interface id for the whole run,
  // and the ref keeps the object alive while it is registered.
  const auto iocFiles = qorhost::Ref<qorhost::IocDataStorage>::make();
  host.locator->provide(IIocDataStorage::iid, iocFiles.get());
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::types::vector_t<SettingsInfo> supported;
  // The type-2 supported list drives the loop; each entry yields one task to apply and read back.
  ASSERT_EQ(facade->GetSupportedSettings(&supported, task_settings), 0);
  std::vector<uint32_t> covered;
  for (const SettingsInfo& entry : supported) {
    // The first dependent profile is taken as the converter's own; its name and type name the
    // task, so the list must give every entry at least one dependent profile.
    const auto& own = entry.dependentProfiles[0];
    const std::string taskName = std::string(own.name.c_str()) + "_Task";
    ProfileBuilder task = Task(taskName.c_str(), own.type.c_str());
    task.parent("Protection");
    // Fills the task's settings object only when facade_host knows a filler for this profile name;
    // otherwise the task has no settings object.
    if (const auto found = facade_host::SettingsObjects().find(own.name.c_str());
        found != facade_host::SettingsObjects().end())
      found->second(task.record().m_settings);
    host.task_manager.add(task);
    // A scheduler task of the same name, so the rescheduled header has a scheduler entry to write
    // to.
    host.task_manager.add_scheduler_task(taskName.c_str());

    char id[9];
    // Eight lowercase hex digits plus the terminator fit the nine bytes: 0x09cd4838 with type
    // "ods" gives "09cd4838@ods@<name>_Task".
    std::snprintf(id, sizeof id, "%08x", entry.id);
    const std::string taskId = std::string(id) + "@" + own.type.c_str() + "@" + taskName;
    SCOPED_TRACE(taskId);
    // Cleared per entry, so the texts printed on a failure belong to this entry only.
    host.tracer->clear();
    // The task as the management side first writes it: the schema's defaults, which give the
    // product's settings object values that its converter reads.
    qor::any_struct_t created = host.DefaultSettings(schema::ser_id_v<dremo_settings_compatibility::Task::Settings>);
    auto& first = *static_cast<dremo_settings_compatibility::Task::Settings*>(created.object());
    first.header.name = taskName.c_str();
    first.header.type = own.type;
    // The component part uses the converter's schema defaults, read by the entry's id.
    first.settings = host.DefaultSettings(entry.id);
    EXPECT_EQ(facade->ApplyTaskSettings(qor::string8_t(taskId.c_str()), created), 0)
        << testing::PrintToString(host.tracer->texts(300));
    qor::any_struct_t read;
    EXPECT_EQ(facade->GetTaskSettings(qor::string8_t(taskId.c_str()), &read), 0)
        << testing::PrintToString(host.tracer->texts(300));
    // A failed read is recorded above; skipping leaves the id out of `covered`, so the final loop
    // reports it too.
    if (read.object() == nullptr) continue;
    auto& envelope = *static_cast<dremo_settings_compatibility::Task::Settings*>(read.object());
    EXPECT_EQ(std::string(envelope.header.name.c_str()), taskName);
    // A schedule of its own, so that the header is seen written and not merely kept: every two
    // hours from a fixed time, which the framework scheduler keeps as it is (IOC scans).
    envelope.header.schedule.mode = 1;
    envelope.header.schedule.type = 2;
    envelope.header.schedule.hours = 2;
    envelope.header.schedule.firstRunTime = 1797206400;  // 2026-12-14 00:00 UTC
    envelope.header.schedule.useTime = true;
    EXPECT_EQ(facade->ApplyTaskSettings(qor::string8_t(taskId.c_str()), read), 0)
        << testing::PrintToString(host.tracer->texts(300));
    qor::any_struct_t again;
    ASSERT_EQ(facade->GetTaskSettings(qor::string8_t(taskId.c_str()), &again), 0);
    // The second read must match, as JSON, exactly what was applied, header and settings alike.
    EXPECT_EQ(Json(host, again), Json(host, read));
    covered.push_back(entry.id);
  }
  // Every task was added before its first apply, so no apply may create a profile.
  EXPECT_EQ(CallsOf(host, "CreateProfile"), 0u);
  // Each task-capable converter must have come through the loop; std::hex prints a missing id in
  // the form used in task ids.
  for (const uint32_t id : task_converters) {
    EXPECT_NE(std::find(covered.begin(), covered.end(), id), covered.end()) << std::hex << id;
  }
}

TEST_F(FacadeTasks, GetTaskSettingsAnswersUnknownProfilesAndUnsupportedIds) {
  Host& host = Start();
  qor::any_struct_t read;
  // Scan_Missing has no profile, so the profile lookup fails, and that one failure is the only
  // 300-level text.
  EXPECT_EQ(host.Facade()->GetTaskSettings(qor::string8_t("09cd4838@ods@Scan_Missing"), &read), specific_not_found);
  EXPECT_EQ(host.tracer->texts(300),
            std::vector<std::string>{std::string(facade_file) +
                                     ":514((((tERROR)(m_tm->GetProfileInfo(parser.profileName.c_str(), &profile)) & "
                                     "0x80000000) == 0)),(bool) failed: " +
                                     facade_prefix + "GetTaskSettings] result = false"});

  // Network isolation itself has no task routes.
  EXPECT_EQ(host.Facade()->GetTaskSettings(qor::string8_t("10be7501@xdr_networkisolation@NetworkIsolation"), &read),
            not_supported);
  // The refusal of an id without task routes is traced at level 500 rather than 300.
  EXPECT_TRUE(AnyContains(host.tracer->texts(500), facade_prefix + "GetTaskSettings] "));
  // A refused read leaves the output struct without a descriptor.
  EXPECT_EQ(read.descriptor(), nullptr);
}

TEST_F(FacadeTasks, ANewTaskIsCreatedFromItsHeaderAndWritten) {
  Host& host = Start();
  // Scan_Objects' envelope, renamed, is applied under a task id that names Scan_New, so the apply
  // must create that profile from the header.
  const qor::any_struct_t envelope = Envelope("09cd4838@ods@Scan_Objects", "Scan_New");
  ASSERT_EQ(host.Facade()->ApplyTaskSettings(qor::string8_t("09cd4838@ods@Scan_New"), envelope), 0);
  ASSERT_NE(host.task_manager.profile("Scan_New"), nullptr);
  // A successful apply keeps the profile it created.
  EXPECT_EQ(CallsOf(host, "DeleteProfile"), 0u);
  qor::any_struct_t read;
  ASSERT_EQ(host.Facade()->GetTaskSettings(qor::string8_t("09cd4838@ods@Scan_New"), &read), 0);
  const auto& settings = static_cast<const dremo_settings_compatibility::Task::Settings*>(read.object())->settings;
  // Only the component part is compared; the header is not.
  EXPECT_EQ(Json(host, settings),
            Json(host, static_cast<const dremo_settings_compatibility::Task::Settings*>(envelope.object())->settings));
}

// A metainfo provider that answers success without a condition's descriptor does not know the
// condition: the IOC scan's schedule modifier cannot be built, which is traced, and the rest of
// the task is applied without touching the scheduler.
TEST_F(FacadeTasks, AnIocScanWhoseConditionIsHandedOutAsNullLeavesTheSchedulerAlone) {
  Host& host = Start();
  const auto iocFiles = qorhost::Ref<qorhost::IocDataStorage>::make();
  host.locator->provide(IIocDataStorage::iid, iocFiles.get());
  host.task_manager.add_scheduler_task("IocScanTask");
  // The id's hex prefix picks the IOC-scan converter, and the name matches the scheduler task
  // added above.
  constexpr char task_id[] = "fb5602ca@iocscan@IocScanTask";
  qor::any_struct_t envelope = Envelope(task_id);
  ASSERT_NE(envelope.object(), nullptr);
  auto& schedule = static_cast<dremo_settings_compatibility::Task::Settings*>(envelope.object())->header.schedule;
  schedule.mode = 1;
  schedule.type = 2;
  schedule.hours = 2;
  schedule.firstRunTime = 1797206400;
  // The metainfo provider answers success for this condition id but hands out no descriptor.
  constexpr uint32_t interval_condition = 0x714a749c;
  host.metainfo->hand_out_null(interval_condition);
  host.tracer->clear();

  // The apply still succeeds; only the schedule modifier is dropped, and that drop is traced.
  EXPECT_EQ(host.Facade()->ApplyTaskSettings(qor::string8_t(task_id), envelope), 0);
  EXPECT_TRUE(AnyContains(host.tracer->texts(300),
                          "dremo_settings_compatibility::TaskHeadersConverter::CreateQorTaskScheduleModifier: "));
  // No update request reaches the scheduler.
  EXPECT_TRUE(host.task_manager.configuration_updates().empty());
}

// A task whose profile this call created is removed again when its apply or its save fails; a
// task that existed keeps its profile.
TEST_F(FacadeTasks, AFailedApplyRemovesOnlyTheProfileItCreated) {
  struct Case {
    const char* name;
    const char* taskId;
    const char* header;
    const char* failing;  // a task-manager operation made to fail, or null
    qor::result_t expected;
    bool existed;
  };
  // Each case names the id to apply, the header name the envelope carries, an optional failing
  // operation, the result expected and whether the profile existed before.
  const Case cases[] = {
      // The new profile has no settings of the isolation task for the converter to write.
      {"converter fails on a new task", "e391bc03@xdr_networkisolation_start@Isolate_New", "Isolate_New", nullptr,
       conversion_failed, false},
      {"save fails on a new task", "09cd4838@ods@Scan_New", "Scan_New", "SetProfileInfo",
       qor::make_result(0x80000045), false},
      {"converter fails on an existing task", "e391bc03@xdr_networkisolation_start@Isolate_Old", "Isolate_Old",
       nullptr, conversion_failed, true},
      {"save fails on an existing task", "09cd4838@ods@Scan_Objects", "Scan_Objects", "SetProfileInfo",
       qor::make_result(0x80000045), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host per case keeps CreateProfile and DeleteProfile counts from adding up across
    // cases.
    Host& host = Start();
    host.task_manager.add(Task("Isolate_Old", "xdr_networkisolation_start"));
    // rfind at position 0 is a starts-with test: isolation ids read their envelope from the
    // isolation task, all others from Scan_Objects.
    const bool isolation = std::string(c.taskId).rfind("e391bc03", 0) == 0;
    const qor::any_struct_t envelope =
        Envelope(isolation ? "e391bc03@xdr_networkisolation_start@NetworkIsolationStart" : "09cd4838@ods@Scan_Objects",
                 c.header);
    // From here on the named task-manager operation answers the given error; the envelope was read
    // before, so reading is not affected.
    if (c.failing != nullptr) host.task_manager.fail(c.failing, static_cast<tollen::error_t>(0x80000045u));
    EXPECT_EQ(host.Facade()->ApplyTaskSettings(qor::string8_t(c.taskId), envelope), c.expected);
    // A created profile must be gone after the failure; an existing one must remain.
    EXPECT_EQ(host.task_manager.profile(c.header) != nullptr, c.existed);
    // A new task costs exactly one create and one delete; an existing one costs neither.
    EXPECT_EQ(CallsOf(host, "CreateProfile"), c.existed ? 0u : 1u);
    EXPECT_EQ(CallsOf(host, "DeleteProfile"), c.existed ? 0u : 1u);
  }
}

// The log inspector is listed under the task type, whose settings context needs the task's
// profile: the settings operations, which name no task, cannot serve it and write nothing;
// the task operations carry its structure, flags included, to the task's own profile.
TEST_F(FacadeTasks, TheLogInspectorUnderTheTaskTypeTravelsThroughTheTaskOperationsOnly) {
  constexpr uint32_t log_inspector = 0x74d21c32;
  Host& host = Start();
  ISettingsCompatibilityFacade* facade = host.Facade();
  qor::any_struct_t changed = host.DefaultSettings(log_inspector);
  // Fills `changed` from JSON with values and their QXPOLV_ flags, so the round trip shows whether
  // the flags survive.
  meta::helpers::FromJson(
      host.locator.get(),
      qor::string8_t(R"({"enabled":{"QXPOLV_Val":false,"QXPOLV_Mnd":true},)"
                     R"("predefinedRules":{"networkLogonSession":{"startTime":{"QXPOLV_Val":79200},)"
                     R"("endTime":{"QXPOLV_Val":21600,"QXPOLV_ValLck":true},)"
                     R"("trustedUsers":{"QXPOLV_Val":["svc-backup","admin"],"QXPOLV_Mnd":true}}},)"
                     R"("customRules":{"rules":{"QXPOLV_Val":[{"enable":true,"ruleName":"Logon","logName":"Security",)"
                     R"("source":"","eventIds":[4625,4624,4625]}],"QXPOLV_Mnd":true,"QXPOLV_ValLck":true}}})"),
      log_inspector, changed.object());

  qor::any_struct_t read;
  // Both settings operations answer exception_without_result for this id under type 2.
  EXPECT_EQ(facade->GetSettings(log_inspector, &read, task_settings), qor::results::exception_without_result);
  EXPECT_EQ(facade->ApplySettings(changed, task_settings), qor::results::exception_without_result);
  // Neither refused call wrote a profile.
  EXPECT_EQ(CallsOf(host, "SetProfileInfo"), 0u);

  ProfileBuilder task = Task("LogInspector_Task", "log_inspector");
  task.parent("Protection");
  // Gives the task a settings object of the log inspector's type for the converter to write into.
  facade_host::Plain<product::log_inspector::Settings>(task.record().m_settings);
  host.task_manager.add(task);
  host.task_manager.add_scheduler_task("LogInspector_Task");
  const qor::string8_t taskId("74d21c32@log_inspector@LogInspector_Task");
  qor::any_struct_t envelope = Envelope("74d21c32@log_inspector@LogInspector_Task");
  ASSERT_NE(envelope.object(), nullptr);
  // Replaces the envelope's component part with the changed settings; the header stays as read.
  static_cast<dremo_settings_compatibility::Task::Settings*>(envelope.object())->settings = changed;
  ASSERT_EQ(facade->ApplyTaskSettings(taskId, envelope), 0) << testing::PrintToString(host.tracer->texts(300));
  qor::any_struct_t again;
  ASSERT_EQ(facade->GetTaskSettings(taskId, &again), 0);
  EXPECT_EQ(Json(host, static_cast<const dremo_settings_compatibility::Task::Settings*>(again.object())->settings),
            Json(host, changed));
  // The written profiles must include the task's and must not include the component's own profile.
  const std::vector<std::string> written = host.SetProfileCalls();
  EXPECT_NE(std::find(written.begin(), written.end(), "LogInspector_Task"), written.end());
  EXPECT_EQ(std::find(written.begin(), written.end(), "LogInspector"), written.end())
      << "the component's own profile keeps its settings";
}

TEST_F(FacadeTasks, ApplyTaskSettingsRefusesWhatIsNoNamedEnvelope) {
  Host& host = Start();
  const qor::string8_t taskId("09cd4838@ods@Scan_Objects");
  // An envelope with an empty name is refused as invalid_argument.
  EXPECT_EQ(host.Facade()->ApplyTaskSettings(taskId, Envelope("09cd4838@ods@Scan_Objects", "")), invalid_argument);
  // Bare component settings are not an envelope and are refused; only a non-zero result is
  // required here.
  EXPECT_FALSE(host.Facade()->ApplyTaskSettings(taskId, host.DefaultSettings(objects_scan)) == 0);
  // An empty struct is refused as well.
  EXPECT_FALSE(host.Facade()->ApplyTaskSettings(taskId, qor::any_struct_t()) == 0);
  // None of the refused applies creates or writes a profile.
  EXPECT_EQ(CallsOf(host, "CreateProfile"), 0u);
  EXPECT_EQ(CallsOf(host, "SetProfileInfo"), 0u);
}

// Out of memory at any allocation of an apply that creates its task: a failure code, no
// profile left behind, nothing leaked (checked on tear-down).
TEST_F(FacadeTasks, ApplyOfANewTaskSurvivesEveryFailingAllocation) {
  Host& host = Start();
  const qor::any_struct_t envelope = Envelope("09cd4838@ods@Scan_Objects", "Scan_New");
  const qor::string8_t taskId("09cd4838@ods@Scan_New");
  ISettingsCompatibilityFacade* facade = host.Facade();
  // Runs before each attempt: it deletes a Scan_New that an earlier successful run left, so every
  // attempt creates the task anew. The ASSERT leaves only this lambda.
  const auto fresh = [&] {
    if (host.task_manager.profile("Scan_New") != nullptr) {
      ASSERT_EQ(facade->DeleteTask(taskId), 0);
    }
  };
  const auto apply = [&] { return facade->ApplyTaskSettings(taskId, envelope); };
  // `fresh` resets, `apply` is the action, and the callback judges each attempt's result under an
  // injected allocation failure.
  const auto good = allocation_sweep::FailEachAllocation(
      host.allocator.get(), fresh, apply, [&](const allocation_sweep::Point&, qor::result_t applied) {
        // An attempt that succeeds despite the injected failure must have left the task behind.
        if (applied == 0) {
          EXPECT_NE(host.task_manager.profile("Scan_New"), nullptr);
          return;
        }
        // A failure may be reported as out of memory or as a failed conversion, and must remove
        // the task it created.
        EXPECT_TRUE(applied == out_of_memory || applied == conversion_failed) << std::hex << applied;
        EXPECT_EQ(host.task_manager.profile("Scan_New"), nullptr) << "a failed apply left the task behind";
      });
  // The run without injected failure must succeed.
  EXPECT_EQ(good.outcome, 0);
}

// The task list: the product's administered profiles, through the containers, that some
// type-2 settings entry depends on; appended to what the caller's list holds.
TEST_F(FacadeTasks, TheTaskListHoldsTheSupportedTasksOfTheTree) {
  Host& host = StartEmpty();
  tollenhost::TaskManager& tm = host.task_manager;
  // A Task of a supported type that is left out of the expected list.
  tm.add(Task("Product", "ods"));
  tm.add(ProfileBuilder("Protection", "protection"));
  tm.add(Task("Scan_Objects", "ods").parent("Protection"));
  // An administered "ods" profile whose parent is Scan_Objects; it is also left out of the
  // expected list.
  tm.add(Task("Scan_Inside", "ods").parent("Scan_Objects"));
  // An unsupported type: it reaches the list read from the task manager but is traced and dropped.
  tm.add(Task("Mystery", "mystery").parent("Protection"));
  tm.add(ProfileBuilder("Controls", "controls"));
  tm.add(Task("Isolate", "xdr_networkisolation_start").parent("Controls"));
  // Built without Task, so its admin flags are not set to 1; as a service of origin 5 it is still
  // listed.
  ProfileBuilder cloud("CloudControl", "xdr_networkisolation_stop");
  cloud.record().m_isService = 1;
  cloud.record().m_origin = 5;
  tm.add(cloud);
  // Service, Foreign and Local differ from Scan_Objects in service flag, origin or admin flags,
  // and none of them is listed.
  ProfileBuilder service = Task("Service", "ods");
  service.record().m_isService = 1;
  tm.add(service);
  ProfileBuilder foreign = Task("Foreign", "ods");
  foreign.record().m_origin = 5;
  tm.add(foreign);
  ProfileBuilder local = Task("Local", "ods");
  local.record().m_adminFlags = 3;
  tm.add(local);

  qor::types::vector_t<TaskInfo> tasks;
  // An entry already in the caller's list must stay first, since the facade appends.
  TaskInfo kept;
  kept.profileName = "kept";
  tasks.push_back(kept);
  ASSERT_EQ(host.Facade()->GetCurrentTaskList(&tasks), 0);
  std::vector<std::string> listed;
  for (const TaskInfo& task : tasks)
    listed.push_back(std::string(task.profileName.c_str()) + "/" + std::to_string(task.id));
  // Each listed id is the converter id of the profile's type: ods maps to objects_scan, and the
  // two isolation types to start and stop.
  EXPECT_EQ(listed, (std::vector<std::string>{"kept/0", "Scan_Objects/" + std::to_string(objects_scan),
                                              "Isolate/" + std::to_string(isolation_start),
                                              "CloudControl/" + std::to_string(isolation_stop)}));
  EXPECT_EQ(host.tracer->texts(300),
            std::vector<std::string>{facade_prefix + "GetCurrentTaskList] Unsupported task: Mystery@mystery"});
  // Only four profiles come back from the task manager; the facade then drops Mystery.
  EXPECT_TRUE(AnyContains(host.tracer->texts(800),
                          facade_prefix + "GetCurrentTaskList] Tasks list from TM: [ Scan_Objects(ods),Mystery(mystery),"
                                          "Isolate(xdr_networkisolation_start),CloudControl(xdr_networkisolation_stop) ]"));
  // tasks[1] is Scan_Objects, whose record time of 0 reads back as unix_epoch_ticks.
  EXPECT_EQ(tasks[1].createTime, unix_epoch_ticks) << "a time of 0 is the start of 1970";
}

TEST_F(FacadeTasks, TheDecoratorFiltersTheTaskList) {
  // A customized host, so a customizer decorates the facade.
  Host& host = StartEmpty(true);
  host.task_manager.add(Task("Scan_Objects", "ods"));
  // The customizer's FilterTaskList answers this error, and the facade passes it on as its own
  // result.
  host.customizer->answer("FilterTaskList", qor::make_result(0x80000045));
  qor::types::vector_t<TaskInfo> tasks;
  EXPECT_EQ(host.Facade()->GetCurrentTaskList(&tasks), qor::make_result(0x80000045));
  // The filter is asked exactly once.
  EXPECT_EQ(host.customizer->calls(), 1u);
  EXPECT_EQ(tasks.size(), 1u) << "the facade's list came first";
}

// The settings type of the support check follows the profile name: a numbered group-task
// instance is checked under type 3, which the isolation tasks lack.
TEST_F(FacadeTasks, GetTaskInfoChecksSupportByTheProfileName) {
  struct Case {
    const char* taskId;
    qor::result_t expected;
  };
  // Objects scan is supported under type 3 as well as type 2, so its numbered instance passes; the
  // isolation start task passes only when plain.
  const Case cases[] = {
      {"09cd4838@ods@Scan_Objects$zm_2", 0},
      {"e391bc03@xdr_networkisolation_start@Isolate", 0},
      {"e391bc03@xdr_networkisolation_start@Isolate$zm_1", not_supported},
      {"09cd4838@ods@Scan_Missing", specific_not_found},
  };
  Host& host = Start();
  // A profile is added for every case except Scan_Missing, so that case fails on the profile
  // lookup.
  host.task_manager.add(Task("Scan_Objects$zm_2", "ods"));
  host.task_manager.add(Task("Isolate", "xdr_networkisolation_start"));
  host.task_manager.add(Task("Isolate$zm_1", "xdr_networkisolation_start"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taskId);
    TaskInfo info;
    EXPECT_EQ(host.Facade()->GetTaskInfo(qor::string8_t(c.taskId), &info, false), c.expected);
    if (c.expected == 0) {
      // For a passing case the id is the task id's hex prefix: "e391bc03" gives 0xe391bc03.
      EXPECT_EQ(info.id, std::stoul(std::string(c.taskId).substr(0, 8), nullptr, 16));
    }
  }
  // The lookup failure is traced with the not-found result.
  EXPECT_TRUE(AnyContains(host.tracer->texts(300),
                          std::string(facade_file) +
                              ":656(tq_qor::TollenErrorToQorResult(m_tm->GetProfileInfo(parser.profileName.c_str(), "
                              "&profile))),(QOR_SUCCEEDED(_result)) failed: result = 0x8000004c"));
}

TEST_F(FacadeTasks, GetTaskInfoAsksForStatisticsOnlyWithProgress) {
  Host& host = Start();
  ProfileBuilder scan = Task("Scan_Timed", "ods");
  // m_word628 = 86400 reads back as one day after the epoch in lastCompletedTime.
  scan.record().m_word624 = 1;
  scan.record().m_word628 = 86400;
  scan.record().m_displayName = cStringObj(u"Timed scan");
  scan.record().m_state = 0x300031;
  scan.record().m_lastError = 7;
  host.task_manager.add(scan);
  for (const bool withProgress : {false, true}) {
    SCOPED_TRACE(withProgress);
    TaskInfo info;
    ASSERT_EQ(host.Facade()->GetTaskInfo(qor::string8_t("09cd4838@ods@Scan_Timed"), &info, withProgress), 0);
    const auto calls = host.task_manager.calls();
    // Calls add up over both iterations, so the search runs backwards to find this iteration's
    // profile read.
    const auto read = std::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
      return call.operation == "GetProfileInfo" && call.name == "Scan_Timed";
    });
    ASSERT_NE(read, calls.rend());
    // Progress asks the task manager for 0x100 in the info mask; without progress the mask is 0.
    EXPECT_EQ(read->infoMask, withProgress ? 0x100u : 0u);
    EXPECT_EQ(std::string(info.profileType.c_str()), "ods");
    EXPECT_TRUE(info.description == u"Timed scan");
    EXPECT_TRUE(info.isOnDemand);
    EXPECT_EQ(info.state, 0x300031u);
    EXPECT_EQ(info.lastError, 7u);
    // Without a statistics object the progress stays 0xFFFFFFFF even when progress was asked for.
    EXPECT_EQ(info.progress, 0xFFFFFFFFu) << "no statistics object";
    EXPECT_EQ(info.createTime, unix_epoch_ticks + 10000000);
    EXPECT_EQ(info.lastCompletedTime, unix_epoch_ticks + 86400 * int64_t{10000000});
  }
}

TEST_F(FacadeTasks, TaskInformationByIdAndByProfileName) {
  Host& host = StartEmpty();
  ProfileBuilder scan = Task("Scan_Objects", "ods");
  // The task gets id 7 and runtime id 70; the statistics tests read it by 70.
  scan.task(7, 70).record().m_word624 = 1;
  scan.record().m_adminFlags = 0x11;
  scan.record().m_origin = 4;
  scan.record().m_isPersistent = 1;
  host.task_manager.add(scan);
  ISettingsCompatibilityFacade* facade = host.Facade();

  TaskInfo byId;
  ASSERT_EQ(facade->GetTaskInfoById(7, &byId), 0);
  EXPECT_EQ(std::string(byId.profileName.c_str()), "Scan_Objects");
  // The info read by task id leaves the id field 0.
  EXPECT_EQ(byId.id, 0u);
  EXPECT_TRUE(byId.isGroup);
  EXPECT_TRUE(byId.isRemoteAdminOrigin);
  EXPECT_FALSE(byId.isOnDemand);
  EXPECT_EQ(byId.createTime, unix_epoch_ticks + 10000000);
  // An unknown task id answers specific_not_found and traces the failed GetTaskInfo.
  EXPECT_EQ(facade->GetTaskInfoById(8, &byId), specific_not_found);
  EXPECT_TRUE(AnyContains(host.tracer->texts(300), ":675(tq_qor::TollenErrorToQorResult(m_tm->GetTaskInfo(taskId, "
                                                   "&profile))),(QOR_SUCCEEDED(_result)) failed: result = 0x8000004c"));

  TaskInfo byName;
  ASSERT_EQ(facade->GetTaskInfoByProfileName(qor::string8_t("Scan_Objects"), &byName), 0);
  EXPECT_EQ(std::string(byName.profileType.c_str()), "ods");
  EXPECT_TRUE(byName.isGroup);
  // The read by profile name takes the base record, so createTime stays 0 rather than reading back
  // as unix_epoch_ticks.
  EXPECT_EQ(byName.createTime, 0) << "the base record carries no times";
  // The task manager's own code, not the compatibility one.
  EXPECT_EQ(facade->GetTaskInfoByProfileName(qor::string8_t("Scan_Missing"), &byName), not_found);
  EXPECT_TRUE(AnyContains(host.tracer->texts(300), ":715(tq_qor::TollenErrorToQorResult(m_tm->GetProfileInfo("
                                                   "profileName.c_str(), &profile))),(QOR_SUCCEEDED(_result)) failed"));
  // The call count is taken so that the two empty-name calls below can be shown to reach no task
  // manager.
  const size_t before = host.task_manager.calls().size();
  EXPECT_EQ(facade->GetTaskInfoByProfileName(qor::string8_t(), &byName), invalid_argument);
  qor::bool_t supported = true;
  EXPECT_EQ(facade->IsSupportedTaskStatistics(qor::string8_t(), &supported), invalid_argument);
  EXPECT_EQ(host.task_manager.calls().size(), before) << "an empty name reaches no task manager";
}

TEST_F(FacadeTasks, DeleteTaskJudgesTheTaskManagersRawAnswer) {
  struct Case {
    const char* name;
    tollenhost::Deletion rule;
    std::optional<tollen::error_t> failure;  // DeleteProfile2's answer, overriding the rule
    const char* profile;
    qor::result_t expected;
  };
  const tollen::error_t denied = static_cast<tollen::error_t>(0x80000045u);
  // A failure, when given, replaces what the deletion rule would answer. Error 2 is accepted as
  // success with a trace; any other error comes back through TollenErrorToQorResult.
  const Case cases[] = {
      {"removed", tollenhost::Deletion::allowed, std::nullopt, "Scan_Objects", 0},
      {"removed while running", tollenhost::Deletion::running, std::nullopt, "Scan_Objects", 0},
      {"no such profile", tollenhost::Deletion::allowed, std::nullopt, "Scan_Missing", specific_not_found},
      {"may not be deleted", tollenhost::Deletion::refused, std::nullopt, "Scan_Objects", not_compatible},
      {"uncommon success", tollenhost::Deletion::allowed, tollen::error_t{2}, "Scan_Objects", 0},
      {"other failure", tollenhost::Deletion::allowed, denied, "Scan_Objects", tq_qor::TollenErrorToQorResult(denied)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host& host = StartEmpty();
    // A fresh host per case, with Scan_Objects under this case's deletion rule.
    host.task_manager.add(Task("Scan_Objects", "ods").deletion(c.rule));
    if (c.failure) host.task_manager.fail("DeleteProfile2", *c.failure);
    EXPECT_EQ(host.Facade()->DeleteTask(qor::string8_t((std::string("09cd4838@ods@") + c.profile).c_str())), c.expected);
    // Level-500 traces appear only for the uncommon success, which reports the raw answer.
    EXPECT_EQ(host.tracer->texts(500).empty(), !(c.failure && *c.failure == 2));
    if (c.failure && *c.failure == 2) {
      EXPECT_TRUE(AnyContains(host.tracer->texts(500), facade_prefix + "DeleteTask]  DeleteProfile2(Scan_Objects) "
                                                                       "returned uncommon result 0x00000000"));
    }
    // A level-300 trace is written exactly when the delete fails.
    EXPECT_EQ(host.tracer->texts(300).empty(), c.expected == 0);
  }
  Host& host = StartEmpty();
  // A task id with an empty profile name fails before DeleteProfile2 is ever called.
  EXPECT_NE(host.Facade()->DeleteTask(qor::string8_t("09cd4838@ods@")), 0);
  EXPECT_EQ(CallsOf(host, "DeleteProfile2"), 0u);
}

namespace statistics = dremo_settings_compatibility::orvo::Statistics;

// The 300-level text of a failure raised at `line` of the facade, or an empty text.
std::string FailureAt(const Host& host, int line, const std::string& part) {
  // Returns the first level-300 text holding both `part` and `line` written as digits; the digits
  // may match anywhere in the text.
  for (const std::string& text : host.tracer->texts(300))
    if (text.find(part) != std::string::npos && text.find(std::to_string(line)) != std::string::npos) return text;
  return {};
}

// A task's statistics read by runtime id and by profile name: a kind with a conversion of its
// own, a kind known only by its common part, and a task without statistics.
TEST_F(FacadeTasks, TaskStatisticsAreConvertedByTheirKind) {
  struct Case {
    const char* name;
    std::function<void(ProfileBuilder&)> attach;
    uint32_t serId;  // 0: no statistics
  };
  // The first case attaches statistics with a conversion of their own, the second only the common
  // part, and the third none.
  const Case cases[] = {
      {"own conversion",
       [](ProfileBuilder& task) {
         cStructBF7E6000 scan;
         scan.m_percentCompleted = 40;
         scan.m_numScanned = 12;
         task.statistics(scan);
       },
       schema::ser_id_v<statistics::OnDemandVirusScan>},
      {"common part only",
       [](ProfileBuilder& task) {
         cTaskStatistics common;
         common.m_percentCompleted = 40;
         task.statistics(common);
       },
       schema::ser_id_v<statistics::Common>},
      {"none", [](ProfileBuilder&) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host& host = StartEmpty();
    ProfileBuilder scan = Task("Scan_Objects", "ods");
    scan.task(7, 70);
    c.attach(scan);
    host.task_manager.add(scan);
    ISettingsCompatibilityFacade* facade = host.Facade();
    const qor::string8_t name("Scan_Objects");

    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // it.
    qor::bool_t supported = c.serId == 0;
    ASSERT_EQ(facade->IsSupportedTaskStatistics(name, &supported), 0);
    EXPECT_EQ(static_cast<bool>(supported), c.serId != 0);

    TaskInfo info;
    qor::any_struct_t byRuntimeId;
    // The same statistics are read twice: by runtime id 70 together with the task info, and by
    // profile name.
    const qor::result_t runtimeRead = facade->GetTaskInfoByRuntimeId(70, &info, &byRuntimeId);
    qor::any_struct_t byName;
    const qor::result_t nameRead = facade->GetTaskStatistics(name, &byName);
    // Without statistics both reads fail, leave their outputs without descriptors and trace
    // "statistics is not valid".
    if (c.serId == 0) {
      EXPECT_NE(runtimeRead, 0);
      EXPECT_NE(nameRead, 0);
      EXPECT_EQ(byRuntimeId.descriptor(), nullptr);
      EXPECT_EQ(byName.descriptor(), nullptr);
      EXPECT_NE(FailureAt(host, 697, facade_prefix + "GetTaskInfoByRuntimeId] statistics is not valid."), "");
      EXPECT_NE(FailureAt(host, 769, facade_prefix + "GetTaskStatistics] statistics is not valid."), "");
      continue;
    }
    ASSERT_EQ(runtimeRead, 0);
    ASSERT_EQ(nameRead, 0);
    EXPECT_EQ(std::string(info.profileName.c_str()), "Scan_Objects");
    ASSERT_NE(byName.descriptor(), nullptr);
    // The serialization id of the result tells which conversion ran.
    EXPECT_EQ(byName.get_anyptr().serId, c.serId);
    // Both kinds are read through the common part, where the percentage is kept.
    EXPECT_EQ(static_cast<const statistics::Common*>(byName.object())->percentCompleted, 40u);
    EXPECT_EQ(Json(host, byRuntimeId), Json(host, byName));
    EXPECT_TRUE(AnyContains(host.tracer->texts(700), facade_prefix + "GetTaskStatistics] statistic info: {"));
    EXPECT_TRUE(AnyContains(host.tracer->texts(700), facade_prefix + "GetTaskInfoByRuntimeId] taskInfo: {"));
    // The missing-converter trace appears only in the common-part case, where the facade falls
    // back to the common part.
    EXPECT_EQ(AnyContains(host.tracer->texts(500), "Cannot find statistics compatibility converter for tollen struct: "
                                                    "0x7a5c0000"),
              c.serId == schema::ser_id_v<statistics::Common>);
  }
}

TEST_F(FacadeTasks, StatisticsOfAnUnknownTaskAnswerNotFound) {
  Host& host = StartEmpty();
  ISettingsCompatibilityFacade* facade = host.Facade();
  TaskInfo info;
  qor::any_struct_t read;
  // No task has runtime id 70 on an empty host.
  EXPECT_EQ(facade->GetTaskInfoByRuntimeId(70, &info, &read), specific_not_found);
  EXPECT_TRUE(AnyContains(host.tracer->texts(300), std::string(facade_file) +
                                                       ":693(tq_qor::TollenErrorToQorResult(m_tm->GetTaskInfo(taskId, "
                                                       "&profile))),(QOR_SUCCEEDED(_result)) failed: result = 0x8000004c"));
  EXPECT_EQ(facade->GetTaskStatistics(qor::string8_t("Scan_Missing"), &read), specific_not_found);
  EXPECT_TRUE(AnyContains(host.tracer->texts(300), std::string(facade_file) +
                                                       ":766(tq_qor::TollenErrorToQorResult(m_tm->GetProfileInfo("
                                                       "profileName.c_str(), &profile))),(QOR_SUCCEEDED(_result)) "
                                                       "failed: result = 0x8000004c"));
  // The failed read leaves the output without a descriptor.
  EXPECT_EQ(read.descriptor(), nullptr);
  const size_t before = host.task_manager.calls().size();
  // An empty profile name is refused before any task-manager call.
  EXPECT_EQ(facade->GetTaskStatistics(qor::string8_t(), &read), invalid_argument);
  EXPECT_EQ(host.task_manager.calls().size(), before) << "an empty name reaches no task manager";
}

// Only a running on-demand task with statistics reports how far it got, and only when its
// statistics were asked for.
TEST_F(FacadeTasks, ProgressOfARunningOnDemandTask) {
  constexpr uint32_t running = 0x300031;
  constexpr uint32_t none = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    uint32_t persistent;
    uint32_t state;
    bool withStatistics;
    uint32_t progress;
  };
  // Each case differs from the first, reporting case in exactly one of persistence, state or
  // statistics.
  const Case cases[] = {
      {"running on demand", 0, running, true, 40},
      {"persistent", 1, running, true, none},
      {"not running", 0, 0x300030, true, none},
      {"without statistics", 0, running, false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host& host = Start();
    ProfileBuilder scan = Task("Scan_Running", "ods");
    scan.task(7, 70);
    scan.record().m_isPersistent = c.persistent;
    scan.record().m_state = c.state;
    if (c.withStatistics) {
      cStructBF7E6000 statistics;
      statistics.m_percentCompleted = 40;
      scan.statistics(statistics);
    }
    host.task_manager.add(scan);
    TaskInfo info;
    // A read by task id reports progress under the same conditions as a read with progress asked
    // for.
    ASSERT_EQ(host.Facade()->GetTaskInfoById(7, &info), 0);
    EXPECT_EQ(info.progress, c.progress);
    ASSERT_EQ(host.Facade()->GetTaskInfo(qor::string8_t("09cd4838@ods@Scan_Running"), &info, true), 0);
    EXPECT_EQ(info.progress, c.progress);
    // Without progress asked for, the progress stays none even for the reporting case.
    ASSERT_EQ(host.Facade()->GetTaskInfo(qor::string8_t("09cd4838@ods@Scan_Running"), &info, false), 0);
    EXPECT_EQ(info.progress, none) << "statistics not asked for";
  }
}

}  // namespace
