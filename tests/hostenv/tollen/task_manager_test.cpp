/*
 * Exercises the host's task manager through the older framework's interface. Profiles added
 * through ProfileBuilder are read, written, enabled, created and deleted. Policies are written and
 * read by profile type, and the profile tree is read with its children. Calls are logged, and
 * chosen operations can be armed to fail. The scheduler interface it hands out takes configuration
 * update requests and calls a RecordingModifier back. A HeapBalance member, built first and
 * destroyed last, checks that every heap block taken was given back; Narrow, Settings,
 * HeldSettings and Reading turn records into strings and numbers a test can compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "components/compatibility_layer/tollen/profile_search.h"
#include "components/compatibility_layer/tollen/tq_qor_strings.h"
#include "hostenv/win32_controls.h"
#include "recording_modifier.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace {

using tollenhost::Deletion;
using tollenhost::ProfileBuilder;
using tollenhost_test::RecordingModifier;

// The answer for a name, task id or type the task manager holds no entry for.
constexpr tollen::error_t not_found = static_cast<tollen::error_t>(0x8000004Cu);

std::string Narrow(const cStringObj& text) {
  qor::string8_t narrow;
  tq_qor::ToQorString8(text, narrow);
  return std::string(narrow.data(), narrow.size());
}

// Builds a settings object from a word and a text. A failed text assignment is recorded as a test
// failure, but the object is still returned.
cStruct161800 Settings(uint32_t word, const char* text) {
  cStruct161800 settings;
  settings.m_word8 = word;
  EXPECT_EQ(settings.m_text.assign(text, tollen::code_pages::narrow_text), 0);
  return settings;
}

// Answers the held settings object only when it is a cStruct161800. It answers null when none is
// held or another type is, so callers check for null before reading fields.
const cStruct161800* HeldSettings(const cTmProfileSettings& settings) {
  const cSerStruct* held = settings.m_settingsObject.raw();
  return held != nullptr && held->GetSerId() == cStruct161800::ser_id ? static_cast<const cStruct161800*>(held)
                                                                       : nullptr;
}

// What a stored profile reads as: its settings' word and text, whether it is enabled.
std::string Reading(const cTmProfileInfo& profile) {
  // With no such settings held this reads word 0 and an empty text. For example, word 1, text a,
  // disabled reads "1 a 0".
  const cStruct161800* held = HeldSettings(profile.m_settings);
  return std::to_string(held ? held->m_word8 : 0) + " " + (held ? Narrow(held->m_text) : "") + " " +
         std::to_string(profile.m_settings.m_enabled);
}

// Checks, after every other member is gone, that the test gave back each heap block it took.
struct HeapBalance {
  // Members are destroyed in reverse declaration order, so this runs only after tm_ and root_ have
  // released their blocks.
  ~HeapBalance() { EXPECT_EQ(hostenv::win32::heap_live_blocks(), before); }
  int64_t before = hostenv::win32::heap_live_blocks();
};

class TaskManagerTest : public testing::Test {
 protected:
  // Declared first so that it is built before, and destroyed after, the root and the task manager.
  HeapBalance heap_balance_;
  tollenhost::RootObject root_;
  tollenhost::TaskManager tm_;
};

TEST_F(TaskManagerTest, AnswersNotFoundForMissingProfilesPoliciesTasksAndEmptyNames) {
  tm_.add(ProfileBuilder("Scan", "ods").settings(Settings(1, "a")).task(7, 0x7001));
  cTmProfileInfo info(0);
  EXPECT_EQ(tm_.GetProfileInfo("Missing", &info), not_found);
  // An empty name is not found either, for reading and for enabling alike.
  EXPECT_EQ(tm_.GetProfileInfo("", &info), not_found);
  EXPECT_EQ(tm_.GetTaskInfo(8, &info), not_found);
  EXPECT_EQ(tm_.EnableProfile("", true, 0, 0), not_found);
  EXPECT_EQ(tm_.DeleteProfile("Missing", 0), not_found);
  cStruct160B00 policy(9);
  ASSERT_EQ(policy.m_typeName.assign("ods", tollen::code_pages::narrow_text), 0);
  // With a null name a policy record is looked up by its type name, and no policy for ods has been
  // written.
  EXPECT_EQ(tm_.GetProfileInfo(nullptr, &policy), not_found);
  cTmProfileSettings settings(151);
  // The profile was added with no preset, so level 2 is not found.
  EXPECT_EQ(tm_.GetSettingsByLevel("Scan", 2, 0, &settings), not_found);

  // The second id given to task() finds the profile as well, while 8 matches neither id.
  ASSERT_EQ(tm_.GetTaskInfo(0x7001, &info), 0);
  EXPECT_EQ(Narrow(info.m_profileName), "Scan");
  // Names match without regard to case: "scan" finds the profile added as "Scan".
  ASSERT_EQ(tm_.GetProfileInfo("scan", &info), 0);
  ASSERT_NE(HeldSettings(info.m_settings), nullptr);
  EXPECT_EQ(HeldSettings(info.m_settings)->m_word8, 1u);
}

TEST_F(TaskManagerTest, WritesAndRemovesPoliciesByProfileType) {
  cStruct160B00 written(9);
  ASSERT_EQ(written.m_typeName.assign("ods", tollen::code_pages::narrow_text), 0);
  const cStruct161800 settings = Settings(5, "policy");
  ASSERT_EQ(written.m_settingsObject.assign(&settings), 0);
  // A null name makes the record be written as the policy of its type.
  ASSERT_EQ(tm_.SetProfileInfo(nullptr, &written, 0, tollen::write_profile_flags), 0);

  cStruct160B00 read(9);
  ASSERT_EQ(read.m_typeName.assign("ods", tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(tm_.GetProfileInfo(nullptr, &read), 0);
  ASSERT_NE(HeldSettings(read), nullptr);
  EXPECT_EQ(HeldSettings(read)->m_word8, 5u);
  // The read answers with its own request mask, 9 here, rather than the mask of the record that
  // was written.
  EXPECT_EQ(read.m_requestMask, 9u);

  // A record without settings removes the policy; removing it again finds nothing.
  cStruct160B00 empty(0x200008);
  ASSERT_EQ(empty.m_typeName.assign("ods", tollen::code_pages::narrow_text), 0);
  EXPECT_EQ(tm_.SetProfileInfo(nullptr, &empty, 0, tollen::write_profile_flags), 0);
  EXPECT_EQ(tm_.policy("ods"), nullptr);
  EXPECT_EQ(tm_.GetProfileInfo(nullptr, &read), not_found);
  EXPECT_EQ(tm_.SetProfileInfo(nullptr, &empty, 0, tollen::write_profile_flags), not_found);
}

TEST_F(TaskManagerTest, AnswersTheTreeWithTheChildrenOfEveryProfile) {
  tm_.add(ProfileBuilder("Protection", "protection"));
  tm_.add(ProfileBuilder("File_Monitoring", "fm").parent("Protection").enabled(true));
  tm_.add(ProfileBuilder("Web_Monitoring", "wm").parent("Protection"));
  tm_.add(ProfileBuilder("Controls", "controls"));
  tm_.add(ProfileBuilder("Device_Control", "dc").parent("Controls"));
  tm_.add(ProfileBuilder("Scan", "ods"));

  cTmProfileTree tree(0);
  ASSERT_EQ(tm_.GetProfileInfo(nullptr, &tree), 0);
  // The top of the tree holds only the three profiles without a parent: Protection, Controls and
  // Scan.
  ASSERT_EQ(tree.m_children.m_profiles.count(), 3u);
  cTmProfileTree* protection = FindProfileByName(&tree, "Protection", false);
  ASSERT_NE(protection, nullptr);
  ASSERT_EQ(protection->m_children.m_profiles.count(), 2u);
  // Children come back in the order they were added, each with its own enabled flag.
  EXPECT_EQ(Narrow(protection->m_children.m_profiles[0]->m_profileName), "File_Monitoring");
  EXPECT_EQ(protection->m_children.m_profiles[0]->m_settings.m_enabled, 1u);
  EXPECT_EQ(Narrow(protection->m_children.m_profiles[1]->m_profileName), "Web_Monitoring");
  cTmProfileTree* device = FindProfileByName(&tree, "Device_Control", false);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->m_children.m_profiles.count(), 0u);
  EXPECT_EQ(Narrow(device->m_typeName), "dc");

  // A container read by name comes with its children.
  cTmProfileTree container(0x20);
  ASSERT_EQ(tm_.GetProfileInfo("Controls", &container), 0);
  EXPECT_EQ(Narrow(container.m_profileName), "Controls");
  // The child comes with the container read by name, just as it does in the whole tree.
  ASSERT_EQ(container.m_children.m_profiles.count(), 1u);
  EXPECT_EQ(Narrow(container.m_children.m_profiles[0]->m_profileName), "Device_Control");
}

TEST_F(TaskManagerTest, AChildsCheckAnswersWhatThePolicyOfItsTypeImposes) {
  tm_.add(ProfileBuilder("File_Monitoring", "fm").enabled(false));
  cTmProfileSettings check(0x40);
  // Without a policy for its type, the check finds nothing even though the profile itself exists.
  EXPECT_EQ(tm_.GetProfileInfo("File_Monitoring", &check), not_found);
  cStruct160B00 policy(9);
  const cStruct161800 settings = Settings(1, "policy");
  ASSERT_EQ(policy.m_settingsObject.assign(&settings), 0);
  policy.m_enabled = 1;
  tm_.add_policy("fm", policy);
  // Once an fm policy exists, the check answers the policy's enabled flag, 1, though the profile
  // was added disabled. The check keeps its own request mask.
  ASSERT_EQ(tm_.GetProfileInfo("File_Monitoring", &check), 0);
  EXPECT_EQ(check.m_enabled, 1u);
  EXPECT_EQ(check.m_requestMask, 0x40u);
}

TEST_F(TaskManagerTest, DeleteProfile2AnswersByTheProfilesRule) {
  tm_.add(ProfileBuilder("Idle", "ods"));
  tm_.add(ProfileBuilder("Running", "ods").deletion(Deletion::running));
  tm_.add(ProfileBuilder("Kept", "ods").deletion(Deletion::refused));
  tm_.add(ProfileBuilder("Child", "ods").parent("Idle"));
  // The rows run in order against one task manager, so each later row sees what the earlier
  // deletions did.
  const struct {
    const char* name;
    tollen::error_t answer;
    bool remains;
  } cases[] = {
      {"Idle", 0, false},
      {"Running", static_cast<tollen::error_t>(0x80000067u), false},
      {"Kept", static_cast<tollen::error_t>(0x800000C0u), true},
      {"Idle", not_found, false},
      {"Child", not_found, false},
  };
  // Idle is deleted. Running answers its own code and is gone as well. Kept refuses and stays.
  // Deleting Idle again is not found, and Child is not found once its parent is deleted.
  for (const auto& c : cases) {
    EXPECT_EQ(tm_.DeleteProfile2(c.name, 0), c.answer) << c.name;
    EXPECT_EQ(tm_.profile(c.name) != nullptr, c.remains) << c.name;
  }
}

TEST_F(TaskManagerTest, LogsCallsWithMasksAndFailsChosenOperations) {
  tm_.add(ProfileBuilder("Scan", "ods").settings(Settings(1, "a")).preset(-2, Settings(9, "preset")));
  cTmProfileInfo info(0x100);
  info.m_settings.m_requestMask = 151;
  ASSERT_EQ(tm_.GetProfileInfo("Scan", &info), 0);
  // GetProfileInfo leaves the caller's request mask in the nested settings as it was.
  EXPECT_EQ(info.m_settings.m_requestMask, 151u);
  cTmProfileSettings settings(151);
  ASSERT_EQ(tm_.GetSettingsByLevel("Scan", -2, 0, &settings), 0);
  ASSERT_NE(HeldSettings(settings), nullptr);
  EXPECT_EQ(HeldSettings(settings)->m_word8, 9u);
  EXPECT_EQ(settings.m_level, -2);

  // fail arms an operation to answer the given code, and 0 disarms it. The failed call is logged
  // too, which is why five calls are counted below.
  tm_.fail("SetProfileInfo", static_cast<tollen::error_t>(0x80000040u));
  EXPECT_EQ(tm_.SetProfileInfo("Scan", &info, 0, tollen::write_profile_flags), static_cast<tollen::error_t>(0x80000040u));
  tm_.fail("SetProfileInfo", 0);
  EXPECT_EQ(tm_.SetProfileInfo("Scan", &info, 0, tollen::write_profile_flags), 0);
  EXPECT_EQ(tm_.CommitChanges(), 0);

  const auto calls = tm_.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].operation, "GetProfileInfo");
  EXPECT_EQ(calls[0].name, "Scan");
  EXPECT_EQ(calls[0].infoMask, 0x100u);
  EXPECT_EQ(calls[0].requestMask, 151u);
  EXPECT_EQ(calls[1].operation, "GetSettingsByLevel");
  // The level passed to GetSettingsByLevel is logged in flags, so -2 shows as its unsigned value.
  EXPECT_EQ(calls[1].flags, static_cast<uint32_t>(-2));
  // calls[2] is the write that was made to fail. It is logged with its flags all the same.
  EXPECT_EQ(calls[2].flags, tollen::write_profile_flags);
  EXPECT_EQ(calls[4].operation, "CommitChanges");
}

TEST_F(TaskManagerTest, AnswersStatisticsOnlyWhenAsked) {
  ProfileBuilder task("Update", "updater");
  task.task(3, 0x3003);
  const cStruct161800 statistics = Settings(4, "stats");
  ASSERT_EQ(task.record().m_statistics.assign(&statistics), 0);
  tm_.add(task);
  cTmProfileInfo without(0);
  ASSERT_EQ(tm_.GetTaskInfo(3, &without), 0);
  // Asked with info mask 0, the statistics are left out. Asked with 0x100 through the other task
  // id, they come back.
  EXPECT_FALSE(without.m_statistics);
  cTmProfileInfo with(0x100);
  ASSERT_EQ(tm_.GetTaskInfo(0x3003, &with), 0);
  EXPECT_TRUE(with.m_statistics);
}

// Out of memory anywhere in a write of a profile (its notification copy included) fails the
// write and leaves what is stored as it was.
TEST_F(TaskManagerTest, AWriteThatRunsOutOfMemoryChangesNothing) {
  cTmProfileInfo created(0);
  ASSERT_EQ(created.m_profileName.assign("NewTask", tollen::code_pages::narrow_text), 0);
  const cStruct161800 written = Settings(2, "a text long enough to need a block of its own");
  cTmProfileSettings settings;
  ASSERT_EQ(settings.m_settingsObject.assign(&written), 0);
  struct Write {
    const char* name;
    std::function<tollen::error_t()> call;
    // What the stored profile reads as: its word, its text, whether it is enabled.
    std::string before;
  };
  // Reads the stored profile by name, or "none" when no profile of that name exists.
  const auto stored = [&](const char* name) {
    const auto profile = tm_.profile(name);
    return profile != nullptr ? Reading(*profile) : std::string("none");
  };
  // Each before is what the profile reads as once fresh has run: Scan with word 1, text a,
  // disabled, and no NewTask.
  const Write writes[] = {
      {"Scan", [&] { return tm_.SetProfileInfo("Scan", &settings, 0, 0); }, "1 a 0"},
      {"Scan", [&] { return tm_.EnableProfile("Scan", true, 0, 0); }, "1 a 0"},
      {"NewTask", [&] { return tm_.CreateProfile(nullptr, &created, 0, 0); }, "none"},
  };
  for (const Write& write : writes) {
    // Restores the starting state before each attempt. Deleting a profile that is missing only
    // answers not_found, so the first run needs no special case.
    const auto fresh = [&] {
      tm_.DeleteProfile("NewTask", 0);
      tm_.DeleteProfile("Scan", 0);
      tm_.add(ProfileBuilder("Scan", "ods").settings(Settings(1, "a")));
    };
    // The last callback holds the rule. A negative result must leave the written profile reading
    // exactly as before. Any other result must have changed how it reads.
    allocation_sweep::FailEachAllocation(
        nullptr, fresh, write.call, [&](const allocation_sweep::Point&, tollen::error_t result) {
          if (result < 0) {
            EXPECT_EQ(stored(write.name), write.before);
          } else {
            EXPECT_NE(stored(write.name), write.before);
          }
        });
  }
}

// Each write of a profile, of its settings, of its whole record or of its enabled flag, stores
// a new record: one kept from before reads as it did.
TEST_F(TaskManagerTest, AWriteStoresANewRecordOfTheProfile) {
  tm_.add(ProfileBuilder("Scan", "ods").settings(Settings(1, "a")));
  cTmProfileInfo first(0);
  ASSERT_EQ(tm_.GetProfileInfo("Scan", &first), 0);
  const cStruct161800 written = Settings(2, "b");
  cTmProfileSettings settings;
  ASSERT_EQ(settings.m_settingsObject.assign(&written), 0);
  const struct {
    const char* name;
    std::function<tollen::error_t()> write;
    std::string stored;
  } writes[] = {
      {"settings", [&] { return tm_.SetProfileInfo("Scan", &settings, 0, 0); }, "2 b 0"},
      {"enabled", [&] { return tm_.EnableProfile("Scan", true, 0, 0); }, "2 b 1"},
      {"whole record", [&] { return tm_.SetProfileInfo("Scan", &first, 0, 0); }, "1 a 0"},
  };
  // The writes run in order on one profile, so each row builds on the rows above it. The enabled
  // write keeps word 2 and text b, and writing first back restores "1 a 0".
  for (const auto& write : writes) {
    SCOPED_TRACE(write.name);
    const tollenhost::TaskManager::Contents kept = tm_.contents();
    ASSERT_EQ(kept.profiles.size(), 1u);
    const std::string before = Reading(*kept.profiles[0].record);
    ASSERT_EQ(write.write(), 0);
    ASSERT_NE(tm_.profile("Scan"), nullptr);
    EXPECT_EQ(Reading(*tm_.profile("Scan")), write.stored);
    EXPECT_EQ(Reading(*kept.profiles[0].record), before);
  }
  // A record that the profile's settings do not take is refused, and nothing is stored.
  const tollenhost::TaskManager::Contents kept = tm_.contents();
  EXPECT_LT(tm_.SetProfileInfo("Scan", &written, 0, 0), 0);
  // Comparing unchanged contents gives an empty list of differences.
  EXPECT_EQ(tollenhost::TaskManager::differences(kept, tm_.contents()), std::vector<std::string>{});
}

TEST_F(TaskManagerTest, CreatesProfilesAndKnowsTaskTypes) {
  cTmProfileInfo created(0);
  ASSERT_EQ(created.m_profileName.assign("NewTask", tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(tm_.CreateProfile(nullptr, &created, 0, 0), 0);
  EXPECT_NE(tm_.profile("NewTask"), nullptr);
  // Creating a name that already exists is refused.
  EXPECT_LT(tm_.CreateProfile(nullptr, &created, 0, 0), 0);

  // Each created task has an id of its own, by which it is found.
  ASSERT_EQ(created.m_profileName.assign("OtherTask", tollen::code_pages::narrow_text), 0);
  ASSERT_EQ(tm_.CreateProfile(nullptr, &created, 0, 0), 0);
  std::map<std::string, uint32_t> ids;
  // Maps each stored profile name to its task id by way of contents().
  for (const auto& entry : tm_.contents().profiles) ids[Narrow(entry.record->m_profileName)] = entry.taskId;
  EXPECT_NE(ids.at("NewTask"), ids.at("OtherTask"));
  for (const char* name : {"NewTask", "OtherTask"}) {
    cTmProfileInfo found(0);
    ASSERT_GE(tm_.GetTaskInfo(ids.at(name), &found), 0) << name;
    EXPECT_EQ(Narrow(found.m_profileName), name);
  }

  tm_.add_task_type("updater");
  tollen::TaskTypeInfo type{};
  EXPECT_GE(tm_.QueryTaskType("updater", &type), 0);
  // Only task types added through add_task_type are known.
  EXPECT_LT(tm_.QueryTaskType("wipe", &type), 0);
}

TEST_F(TaskManagerTest, SchedulerKeepsTheModifierOfAConfigurationUpdateUntilReleased) {
  tm_.add_scheduler_task("iocscan_task");
  qor::scheduler::ISchedulerAccess* access = nullptr;
  ASSERT_EQ(tm_.GetSchedulerAccess(&access), 0);
  qor::scheduler::ITask* task = nullptr;
  // An unknown task name answers qor's not_found from the scheduler interface.
  EXPECT_EQ(access->GetTask("other", &task), qor::results::not_found);
  ASSERT_EQ(access->GetTask("iocscan_task", &task), 0);
  RecordingModifier modifier;
  qor::types::variant_t value;
  ASSERT_EQ(task->RequestConfigurationUpdate(value, 8, &modifier, 0), 0);
  // Releasing the task and the access does not let go of the modifier. The recorded update keeps a
  // reference, making 2 with the modifier's own, until release_modifiers.
  task->Release();
  access->Release();

  const auto updates = tm_.configuration_updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].task, "iocscan_task");
  EXPECT_EQ(updates[0].request, 8u);
  EXPECT_EQ(modifier.references, 2u);
  tm_.release_modifiers();
  EXPECT_EQ(modifier.references, 1u);
}

// Each step of an update can fail: the request itself, the modifier's update (skipped and
// reported as the request's result), or the result the scheduler ends the request with.
TEST_F(TaskManagerTest, SchedulerCallsTheModifierBackAndKeepsWhatItWrote) {
  tm_.add_scheduler_task("iocscan_task");
  qor::scheduler::Schedule initial;
  initial.state = 7;
  tm_.set_scheduler_schedule("iocscan_task", initial);
  // One failure code is used for every step that is made to fail.
  constexpr qor::result_t denied = qor::make_result(0x80000046);
  const struct {
    const char* name;
    const char* failing;
    qor::result_t completion;
    qor::result_t modifierAnswer;
    qor::result_t request;
    std::vector<qor::result_t> completions;
    uint32_t state;
  } cases[] = {
      {"stored", nullptr, qor::results::ok, qor::results::ok, 0, {0}, 0},
      {"completed with a failure", nullptr, denied, qor::results::ok, 0, {denied}, 0},
      {"update refused", "UpdateTaskConfiguration", qor::results::ok, qor::results::ok, 0, {denied}, 7},
      {"modifier fails", nullptr, qor::results::ok, denied, 0, {denied}, 7},
      {"request refused", "RequestConfigurationUpdate", qor::results::ok, qor::results::ok, denied, {}, 7},
  };
  // Reading the rows: a state of 0 means the modifier's write was stored, and 7 means the initial
  // schedule stayed. completions is what the modifier was told at the end. A refused update and a
  // failing modifier both end the request with denied, and a refused request calls nothing back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset each round, since an earlier row may have stored state 0.
    tm_.set_scheduler_schedule("iocscan_task", initial);
    // The failure is armed by operation name and disarmed at the end of the row, so it never
    // reaches the next row.
    if (c.failing != nullptr) tm_.fail(c.failing, denied);
    tm_.complete_scheduler_updates_with(c.completion);
    qor::scheduler::ISchedulerAccess* access = nullptr;
    ASSERT_EQ(tm_.GetSchedulerAccess(&access), 0);
    qor::scheduler::ITask* task = nullptr;
    ASSERT_EQ(access->GetTask("iocscan_task", &task), 0);
    RecordingModifier modifier;
    modifier.answer = c.modifierAnswer;
    EXPECT_EQ(task->RequestConfigurationUpdate(qor::types::variant_t(), 8, &modifier, 0), c.request);
    EXPECT_EQ(modifier.completions, c.completions);
    qor::scheduler::TaskConfiguration configuration;
    EXPECT_EQ(task->GetConfiguration(8, &configuration), 0);
    EXPECT_EQ(configuration.schedule.state, c.state);
    EXPECT_EQ(tm_.scheduler_schedule("iocscan_task").state, c.state);
    task->Release();
    access->Release();
    // Drops the references the recorded updates hold on this row's modifier before the modifier
    // goes out of scope.
    tm_.release_modifiers();
    if (c.failing != nullptr) tm_.fail(c.failing, 0);
  }
  tm_.fail("GetConfiguration", denied);
  qor::scheduler::ISchedulerAccess* access = nullptr;
  ASSERT_EQ(tm_.GetSchedulerAccess(&access), 0);
  qor::scheduler::ITask* task = nullptr;
  ASSERT_EQ(access->GetTask("iocscan_task", &task), 0);
  qor::scheduler::TaskConfiguration configuration;
  EXPECT_EQ(task->GetConfiguration(8, &configuration), denied);
  tm_.fail("GetConfiguration", 0);
  // With the failure disarmed, asking for request 7 instead of 8 answers invalid_argument.
  EXPECT_EQ(task->GetConfiguration(7, &configuration), qor::results::invalid_argument);
  task->Release();
  tm_.fail("GetTask", denied);
  // An armed GetTask failure is answered with the armed code.
  EXPECT_EQ(access->GetTask("iocscan_task", &task), denied);
  access->Release();
}

}  // namespace
