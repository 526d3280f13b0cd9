/*
 * Checks the task settings functors, which move a task's settings between an envelope and the
 * profile store. The envelope is a Settings structure holding a schedule header and nested
 * component settings. It also checks how SettingsManager routes each id by manager type. The
 * TaskFunctors fixture fills store_ with profiles and builds envelopes, then checks three things:
 * the converter calls recorded in fakes::log, the tracer texts, and what was written or stored in
 * store_. TearDown needs the module object count to return to its value at fixture construction,
 * so tests release interfaces they query and clear stored objects before ending. The two
 * TaskEnvelope tests use no fixture and check moving a header and wiping the run-as password.
 */
#include "task_functors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "manager_fixture.h"
#include "qor/module_objects.h"
#include "qor/scheduler/conditions.h"
#include "settings_lists.h"

namespace {

namespace dsc = dremo_settings_compatibility;
using dsc::ConverterTraitsOf;
using dsc::Task::Settings;
using fakes::Call;

// Component settings ids: each is both the template argument that picks converter traits and fake,
// and the serId nested in the envelopes built for it.
constexpr uint32_t ioc_scan = 0xfb5602ca;
constexpr uint32_t objects_scan = 0x09cd4838;
constexpr uint32_t file_av = 0xa33d34e0;
constexpr uint32_t on_access = 0x2b28c511;
constexpr uint32_t integrity_check = 0xa00fd8b5;
constexpr uint32_t sigma = 0x6855cf1f;
// The result the with-name apply route must give when the header names a task other than the
// profile's; compared with the Outcome that RunOperation captures.
constexpr qor::result_t conversion_failed = qor::make_result(0xA07F0001);

template <uint32_t Id>
using Traits = ConverterTraitsOf<Id>;
template <uint32_t Id>
using Fake = fakes::RecordingConverterFor<Id>;

class TaskFunctors : public ManagerTest {
 protected:
  // The count taken in objects_before_ when the fixture was built must match at the end, so any
  // module object a test leaves alive fails that test here.
  void TearDown() override { EXPECT_EQ(qor::module_object_count(), objects_before_); }

  // Creates or overwrites the store_ profile keyed by name, with its name and type as narrow text;
  // the with-name routes accept a header only when both match such a profile.
  void AddProfile(const char* name, const char* type) {
    cTmProfileInfo& profile = store_.profiles[name];
    profile.m_profileName.assign(name, tollen::code_pages::narrow_text);
    profile.m_typeName.assign(type, tollen::code_pages::narrow_text);
    profile.m_displayName.assign(u"Task", tollen::code_pages::utf16);
  }

  // An envelope of the id's component settings with the header of that task.
  qor::any_struct_t Envelope(uint32_t settingsId, const char* name, const char* type) {
    // Hold creates the outer Settings structure; its object is cast so the header can be filled in
    // place.
    qor::any_struct_t envelope = Hold(schema::ser_id_v<Settings>);
    Settings& settings = *static_cast<Settings*>(envelope.object());
    settings.header.name = name;
    settings.header.type = type;
    // Mode 1, type 3 and days 1 form a schedule from which the IOC scan route builds a modifier; a
    // later test sets type 9 to make that building fail.
    settings.header.schedule.mode = 1;
    settings.header.schedule.type = 3;
    settings.header.schedule.days = 1;
    // The nested component settings are a fresh structure of settingsId, so converter dispatch
    // sees exactly that id.
    settings.settings = Hold(settingsId);
    return envelope;
  }

  // Profile info read by the Get routes: the name and type, with the two flags fixed to true and
  // false.
  static dsc::ProfileInfo Task(const char* name, const char* type) {
    return dsc::ProfileInfo(qor::string8_t(name), qor::string8_t(type), true, false);
  }

  // Display name callback for the Get routes; it ignores the profile and returns one fixed text.
  const dsc::DisplayNameFunction display_ = [](const cTmProfileInfo&) { return qor::string16_t(u"Shown"); };
  // Initialised at fixture construction, before the test body, so objects made inside the test are
  // not counted in it.
  const int32_t objects_before_ = qor::module_object_count();
};

TEST_F(TaskFunctors, TheIocScanTaskHandsOneScheduleModifierToTheContextAfterHeaderAndComponent) {
  AddProfile("IocScanTask", "iocscan");
  std::vector<std::string> order;
  fakes::log.onApply = [&](uint32_t, dsc::IProfileSettingsAccess&) {
    // Captures how many profiles were written at the moment the component converter applies, which
    // shows whether the header was written first.
    order.push_back("component, written " + std::to_string(store_.written.size()));
  };
  const auto dependent = dsc::ApplyTaskSettingsFunctor<Traits<ioc_scan>, Fake<ioc_scan>>::Call(
      host_.services(), Envelope(ioc_scan, "IocScanTask", "iocscan"), store_);
  EXPECT_EQ(order, std::vector<std::string>{"component, written 1"});
  EXPECT_EQ(store_.written, std::vector<std::string>{"IocScanTask"});
  ASSERT_EQ(store_.stored.size(), 1u);
  EXPECT_EQ(store_.stored[0].first, "IocScanTask");
  qor::IObject* modifier = nullptr;
  // The stored object must expose this interface; the reference gained from QueryInterface is
  // released just after, so TearDown's count still matches.
  EXPECT_EQ(store_.stored[0].second->QueryInterface(0x5ae6bc1au, reinterpret_cast<void**>(&modifier)), 0);
  modifier->Release();
  ASSERT_EQ(dependent.size(), 1u);
  EXPECT_EQ(dependent[0].name, "IocScanTask");
  // Stored entries are dropped so their objects are gone before TearDown counts.
  store_.stored.clear();
}

TEST_F(TaskFunctors, AnIocScanTaskStillAppliesWhenNoModifierCanBeBuilt) {
  AddProfile("IocScanTask", "iocscan");
  qor::any_struct_t envelope = Envelope(ioc_scan, "IocScanTask", "iocscan");
  // Schedule type 9 makes building the modifier fail, yet the converter still runs make and apply,
  // nothing is stored, and exactly one level-300 trace starts with the header converter's prefix.
  static_cast<Settings*>(envelope.object())->header.schedule.type = 9;
  dsc::ApplyTaskSettingsFunctor<Traits<ioc_scan>, Fake<ioc_scan>>::Call(host_.services(), envelope, store_);
  EXPECT_EQ(fakes::log.calls, (std::vector<Call>{{ioc_scan, "make"}, {ioc_scan, "apply"}}));
  EXPECT_TRUE(store_.stored.empty());
  const auto failures = host_.tracer->texts(300);
  ASSERT_EQ(failures.size(), 1u);
  // rfind with position 0 returns 0 only when the text starts with the prefix, so this is a prefix
  // check.
  EXPECT_EQ(failures[0].rfind("dremo_settings_compatibility::TaskHeadersConverter::CreateQorTaskScheduleModifier: ", 0),
            0u);
}

TEST_F(TaskFunctors, AHeaderOfAnotherTaskRunsNoConverterAndFailsTheConversion) {
  AddProfile("Scan_Objects", "ods");
  const struct {
    const char* name;
    const char* type;
  } cases[] = {{"Scan_Objects", "iocscan"}, {"Scan_Other", "ods"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and tracer are reset per case, so the call and trace counts below cover one case only.
    fakes::log.Reset();
    host_.tracer->clear();
    const qor::any_struct_t envelope = Envelope(objects_scan, c.name, c.type);
    // RunOperation captures the failing call's result in an Outcome, so the loop can go on to the
    // next case.
    const Outcome outcome = RunOperation([&] {
      dsc::ApplyTaskSettingsWithNameFunctor<Traits<objects_scan>, Fake<objects_scan>>::Call(host_.services(), envelope,
                                                                                            store_, c.name);
    });
    EXPECT_EQ(outcome.result, conversion_failed);
    EXPECT_TRUE(fakes::log.calls.empty());
    const auto failures = host_.tracer->texts(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(Traits<objects_scan>::apply_task_with_name_prefix, 0), 0u);
  }
}

TEST_F(TaskFunctors, ProfileAwareConvertersGetTheTaskProfileOnlyOnTheRoutesWithName) {
  AddProfile("Scan_My_Computer", "ods");
  const qor::any_struct_t envelope = Envelope(objects_scan, "Scan_My_Computer", "ods");
  dsc::ApplyTaskSettingsWithNameFunctor<Traits<objects_scan>, Fake<objects_scan>>::Call(host_.services(), envelope,
                                                                                        store_, "Scan_My_Computer");
  dsc::ApplyTaskSettingsFunctor<Traits<objects_scan>, Fake<objects_scan>>::Call(host_.services(), envelope, store_);
  const qor::any_struct_t named = dsc::GetTaskSettingsWithNameFunctor<Traits<objects_scan>, Fake<objects_scan>>::Call(
      host_.services(), Task("Scan_My_Computer", "ods"), store_, display_);
  const qor::any_struct_t plain = dsc::GetTaskSettingsFunctor<Traits<objects_scan>, Fake<objects_scan>>::Call(
      host_.services(), Task("Scan_My_Computer", "ods"), store_, display_);
  // The with-name routes reach the profile-aware entries "apply task" and "read task", the plain
  // routes reach "apply" and "read", and make comes before each.
  EXPECT_EQ(fakes::log.calls, (std::vector<Call>{{objects_scan, "make"},
                                                 {objects_scan, "apply task"},
                                                 {objects_scan, "make"},
                                                 {objects_scan, "apply"},
                                                 {objects_scan, "make"},
                                                 {objects_scan, "read task"},
                                                 {objects_scan, "make"},
                                                 {objects_scan, "read"}}));
  // taskProfile holds the profile name passed to the profile-aware entries.
  EXPECT_EQ(fakes::log.taskProfile, "Scan_My_Computer");
  // Both Get routes return an envelope whose header carries the task name and whose nested
  // settings carry the component id.
  for (const qor::any_struct_t* got : {&named, &plain}) {
    const Settings& settings = *static_cast<const Settings*>(got->object());
    EXPECT_EQ(settings.header.name, "Scan_My_Computer");
    EXPECT_EQ(settings.settings.get_anyptr().serId, objects_scan);
  }
  // Not profile-aware, and the named-only Sigma converter: the same entries either way.
  AddProfile("Sigma", "sigma");
  fakes::log.Reset();
  // On the with-name route file_av still gets the plain read, while sigma gets read task.
  dsc::GetTaskSettingsWithNameFunctor<Traits<file_av>, Fake<file_av>>::Call(host_.services(),
                                                                            Task("Scan_My_Computer", "ods"), store_,
                                                                            display_);
  dsc::GetTaskSettingsWithNameFunctor<Traits<sigma>, Fake<sigma>>::Call(host_.services(), Task("Sigma", "sigma"),
                                                                        store_, display_);
  EXPECT_EQ(fakes::log.calls,
            (std::vector<Call>{{file_av, "make"}, {file_av, "read"}, {sigma, "make"}, {sigma, "read task"}}));
}

TEST_F(TaskFunctors, OnAccessAndIntegrityCheckCarryTheDefaultStructure) {
  AddProfile("Task", "sim_on_access");
  for (const uint32_t id : {on_access, integrity_check}) {
    SCOPED_TRACE(id);
    fakes::log.Reset();
    const qor::any_struct_t got =
        id == on_access ? dsc::GetTaskSettingsWithNameFunctor<Traits<on_access>, Fake<on_access>>::Call(
                              host_.services(), Task("Task", "sim_on_access"), store_, display_)
                        : dsc::GetTaskSettingsFunctor<Traits<integrity_check>, Fake<integrity_check>>::Call(
                              host_.services(), Task("Task", "sim_on_access"), store_, display_);
    EXPECT_EQ(static_cast<const Settings*>(got.object())->settings.get_anyptr().serId, id);
    EXPECT_TRUE(fakes::log.calls.empty());
  }
  const qor::any_struct_t envelope = Envelope(on_access, "Task", "sim_on_access");
  // Applying on_access calls no converter but still writes the task's header to the store.
  dsc::ApplyTaskSettingsWithNameFunctor<Traits<on_access>, Fake<on_access>>::Call(host_.services(), envelope, store_,
                                                                                  "Task");
  EXPECT_TRUE(fakes::log.calls.empty());
  EXPECT_EQ(store_.written, std::vector<std::string>{"Task"});
}

TEST_F(TaskFunctors, AGetThatFailsPassesTheExceptionOn) {
  AddProfile("Scan_My_Computer", "ods");
  // The converter's read throws; the functor lets it through, and RunOperation reports the file
  // and line given to the exception.
  fakes::log.onRead = [](uint32_t, dsc::IProfileSettingsAccess&) { throw qor::CheckFailedException("converter", 7); };
  const Outcome outcome = RunOperation([&] {
    dsc::GetTaskSettingsFunctor<Traits<file_av>, Fake<file_av>>::Call(host_.services(), Task("Scan_My_Computer", "ods"),
                                                                      store_, display_);
  });
  EXPECT_EQ(outcome.line, 7);
  EXPECT_EQ(outcome.file, "converter");
}

TEST(TaskEnvelope, AMovedHeaderKeepsEveryScheduleFieldAndLeavesTheSourceStringsEmpty) {
  Settings source;
  dsc::Task::Header& header = source.header;
  header.name = "IocScanTask";
  header.type = "iocscan";
  header.uniqueId = "id";
  header.displayName = u"IOC";
  header.runAs.account = u"account";
  header.runAs.password = u"secret";
  // Each schedule field gets a distinct value, with every flag true, so a field dropped or swapped
  // by the move would show up in the compared vector.
  header.schedule = {1, 2, 3, 4, 5, 6, 7, 8, true, 10, 11, true, 13, 14, 15, 16, true, 18, {true, 20}};
  Settings target;
  target = std::move(source);
  const dsc::Task::Schedule& s = target.header.schedule;
  // The flags convert to 1 in the uint32_t vector, which is why 1 appears at their positions in
  // the expected list.
  EXPECT_EQ(std::vector<uint32_t>({s.mode, s.type, s.every, s.minutes, s.hours, s.days, s.months, s.weekDays,
                                   s.useTime, s.firstRunTime, s.lastRunTime, s.raiseIfSkipped, s.startDelta,
                                   s.prepareStartDelta, s.workingTimeout, s.startDelay, s.needInternet,
                                   s.extScheduleFlags, s.userData.useAutorandomization, s.userData.scheduleTypeEx}),
            std::vector<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8, 1, 10, 11, 1, 13, 14, 15, 16, 1, 18, 1, 20}));
  EXPECT_EQ(target.header.runAs.password, qor::string16_t(u"secret"));
  // The source strings are read after the move; each must be left empty.
  for (const qor::string8_t* text : {&header.name, &header.type, &header.uniqueId}) EXPECT_TRUE(text->empty());
  for (const qor::string16_t* text : {&header.displayName, &header.runAs.account, &header.runAs.password})
    EXPECT_TRUE(text->empty());
}

// The password's buffer is zero by the time the run-as part is gone.
TEST(TaskEnvelope, TheRunAsPasswordIsWipedWhenTheHeaderIsDestroyed) {
  // RunAs is built in local storage, so its bytes stay readable after the explicit destructor call
  // below.
  alignas(dsc::Task::RunAs) unsigned char storage[sizeof(dsc::Task::RunAs)];
  auto* runAs = new (storage) dsc::Task::RunAs();
  runAs->password = u"secret";  // held in the string's own buffer
  const char16_t* buffer = runAs->password.data();
  // Capacity rather than size is kept, so every unit of the buffer is checked, not just the six
  // characters.
  const size_t units = runAs->password.capacity();
  // These two asserts require the text to lie inside the RunAs object itself, so the loop below
  // reads the local storage and not heap memory.
  ASSERT_GE(reinterpret_cast<const unsigned char*>(buffer), storage);
  ASSERT_LT(reinterpret_cast<const unsigned char*>(buffer), storage + sizeof(storage));
  runAs->~RunAs();
  for (size_t i = 0; i < units; ++i) EXPECT_EQ(buffer[i], u'\0') << i;
}

// The task list of type 6, written by hand.
const std::vector<uint32_t> task_list_type6 = {
    0xa33d34e0, 0x40b61f3b, 0xae3bd2ca, 0xbc643d12, 0xf7c41cb3, 0x89b34538, 0x1c4d38bb, 0x5fcb0180, 0x2ced1703,
    0xa32c16d0, 0x02ca7e1d, 0xaaab1714, 0x08348de2, 0x74d21c32, 0x18e34122, 0xda246c83, 0x2b28c511, 0xa00fd8b5,
    0x09cd4838, 0xa23d5680, 0x0a318de1, 0xecd2a91b, 0x05260a14, 0x1af8644c, 0x13d87c0b, 0x6855cf1f, 0x089c84ac};

// Linear membership test over an id list.
bool Holds(const std::vector<uint32_t>& list, uint32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }

// Types without a list answer "Not implemented" on both routes. For types 2, 3 and 6, ids on the
// list succeed both ways, and ids off it fail at the same reported line without any converter
// call.
TEST_F(TaskFunctors, EachTypeReachesTheConvertersOfItsTaskList) {
  AddProfile("Task", "ods");
  host_.tracer->enable_level(700, false);
  for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
    // Types 0, 1, 4, 5 and 9 get nullptr, meaning no task list.
    const std::vector<uint32_t>* list = type == 2 ? &settings_lists::type2
                                        : type == 3 ? &settings_lists::type3
                                        : type == 6 ? &task_list_type6
                                                    : nullptr;
    dsc::SettingsManager manager = Manager(type);
    for (const uint32_t id : settings_lists::all_ids) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", id " << std::hex << id);
      fakes::log.Reset();
      const Outcome got = RunOperation([&] { manager.GetTaskSettings(id, store_, Task("Task", "ods"), display_); });
      // Each id gets a fresh envelope nesting that same id, so both routes are asked about one
      // component.
      const Outcome applied = RunOperation([&] { manager.ApplyTaskSettings(Envelope(id, "Task", "ods"), store_); });
      if (list == nullptr) {
        EXPECT_EQ(got.message, u"SettingsManager::GetTaskSettings: Not implemented");
        EXPECT_EQ(applied.message, u"SettingsManager::ApplyTaskSettings: Not implemented");
      } else if (Holds(*list, id)) {
        EXPECT_TRUE(got.ok);
        EXPECT_TRUE(applied.ok);
      } else {
        EXPECT_EQ(got.line, 64);
        EXPECT_EQ(applied.line, 64);
        EXPECT_TRUE(fakes::log.calls.empty());
      }
    }
  }
}

TEST_F(TaskFunctors, TheManagerTracesTheTaskProfileAndRefusesAComponentWithoutStructure) {
  AddProfile("Task", "ods");
  // Type 6 is used because its list holds file_av, so both calls below succeed and trace.
  dsc::SettingsManager manager = Manager(6);
  host_.tracer->clear();
  manager.ApplyTaskSettings(Envelope(file_av, "Task", "ods"), store_);
  manager.GetTaskSettings(file_av, store_, Task("Task", "ods"), display_);
  const auto traces = host_.tracer->texts(700);
  const std::string prefix = "[dremo_settings_compatibility::SettingsManager::";
  ASSERT_GE(traces.size(), 4u);
  // Index 1 is used, so exactly one trace comes before the profile-name line of the apply route.
  EXPECT_EQ(traces[1], prefix + "ApplyTaskSettings] profileName:Task");
  EXPECT_EQ(traces.back().rfind(prefix + "GetTaskSettings] struct = Settings (0x4ab9be17); type = 6; data = ", 0), 0u)
      << traces.back();

  qor::any_struct_t envelope = Envelope(file_av, "Task", "ods");
  // Destroying the nested object leaves the component without a structure; the apply route must
  // then return invalid_argument before any level-700 trace or converter call.
  static_cast<Settings*>(envelope.object())->settings.destroy_object();
  host_.tracer->clear();
  fakes::log.Reset();
  const Outcome outcome = RunOperation([&] { manager.ApplyTaskSettings(envelope, store_); });
  EXPECT_EQ(outcome.result, qor::results::invalid_argument);
  EXPECT_TRUE(host_.tracer->texts(700).empty());
  EXPECT_TRUE(fakes::log.calls.empty());
}

}  // namespace
