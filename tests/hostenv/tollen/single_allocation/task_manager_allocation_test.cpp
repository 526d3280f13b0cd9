#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../recording_modifier.h"
#include "qor/interfaces/scheduler.h"
#include "single_allocation_failure.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace {

using tollenhost::ProfileBuilder;
using tollenhost::TaskManager;
using tollenhost_test::RecordingModifier;

constexpr tollen::error_t out_of_memory = static_cast<tollen::error_t>(0x80000041u);
// Long enough that a copy of each needs a block of its own.
constexpr char scheduler_task[] = "a scheduler task with a long name";
constexpr char profile[] = "a scan profile with a long name";
constexpr char child[] = "the child of the scan profile";

cStruct161800 Settings(uint32_t word) {
  cStruct161800 settings;
  settings.m_word8 = word;
  EXPECT_EQ(settings.m_text.assign("a text long enough to need a block of its own", tollen::code_pages::narrow_text),
            0);
  return settings;
}

// A task manager under the framework's root object with a profile that has a child, a task
// type and a scheduler task, the scheduler's objects taken, and the records that the calls
// fill or write.
struct State {
  State() {
    // A state the new schedule lacks, so that an update the scheduler stores shows.
    modifier.state = 5;
    tm.add(ProfileBuilder(profile, "ods").settings(Settings(1)).task(7, 0x7001).preset(2, Settings(2)));
    tm.add(ProfileBuilder(child, "ods").parent(profile).settings(Settings(4)));
    tm.add_task_type("ods");
    tm.add_scheduler_task(scheduler_task);
    EXPECT_EQ(created.m_profileName.assign("NewTask", tollen::code_pages::narrow_text), 0);
    const cStruct161800 written = Settings(3);
    EXPECT_EQ(settings.m_settingsObject.assign(&written), 0);
    EXPECT_EQ(tm.GetSchedulerAccess(&taken_access), 0);
    EXPECT_EQ(taken_access->GetTask(scheduler_task, &taken_task), 0);
  }
  ~State() {
    for (qor::IObject* object : {static_cast<qor::IObject*>(access), static_cast<qor::IObject*>(task),
                                 static_cast<qor::IObject*>(taken_task), static_cast<qor::IObject*>(taken_access)})
      if (object != nullptr) object->Release();
  }
  RecordingModifier modifier;
  tollenhost::RootObject root;
  TaskManager tm;
  cTmProfileInfo info{0};
  cTmProfileInfo created{0};
  cTmProfileSettings settings;
  tollen::TaskTypeInfo type{};
  tollen::Storage* storage = nullptr;
  qor::scheduler::ISchedulerAccess* taken_access = nullptr;
  qor::scheduler::ITask* taken_task = nullptr;
  qor::scheduler::ISchedulerAccess* access = nullptr;
  qor::scheduler::ITask* task = nullptr;
  qor::scheduler::TaskConfiguration configuration;
};

struct Call {
  const char* name;
  std::function<tollen::error_t(State&)> call;
};

// Every interface method of the task manager and of the scheduler it hands out.
const Call calls[] = {
    {"GetProfileInfo", [](State& s) { return s.tm.GetProfileInfo(profile, &s.info); }},
    {"SetProfileInfo", [](State& s) { return s.tm.SetProfileInfo(profile, &s.settings, 0, 0); }},
    {"EnableProfile", [](State& s) { return s.tm.EnableProfile(profile, true, 0, 0); }},
    {"CreateProfile", [](State& s) { return s.tm.CreateProfile(nullptr, &s.created, 0, 0); }},
    {"GetSettingsByLevel", [](State& s) { return s.tm.GetSettingsByLevel(profile, 2, 0, &s.settings); }},
    {"GetProfileStorage", [](State& s) { return s.tm.GetProfileStorage(profile, 0, &s.storage, 0); }},
    {"GetTaskInfo", [](State& s) { return s.tm.GetTaskInfo(7, &s.info); }},
    {"CommitChanges", [](State& s) { return s.tm.CommitChanges(); }},
    {"DeleteProfile2", [](State& s) { return s.tm.DeleteProfile2(profile, 0); }},
    {"DeleteProfile", [](State& s) { return s.tm.DeleteProfile(profile, 0); }},
    {"QueryTaskType", [](State& s) { return s.tm.QueryTaskType("ods", &s.type); }},
    {"GetSchedulerAccess", [](State& s) { return s.tm.GetSchedulerAccess(&s.access); }},
    {"SendMessage", [](State& s) { return s.tm.SendMessage(0, 1, nullptr, nullptr, 0); }},
    {"ISchedulerAccess::GetTask",
     [](State& s) { return static_cast<tollen::error_t>(s.taken_access->GetTask(scheduler_task, &s.task)); }},
    {"ITask::GetConfiguration",
     [](State& s) { return static_cast<tollen::error_t>(s.taken_task->GetConfiguration(8, &s.configuration)); }},
    {"ITask::RequestConfigurationUpdate",
     [](State& s) {
       const qor::types::variant_t value{};
       return static_cast<tollen::error_t>(s.taken_task->RequestConfigurationUpdate(value, 8, &s.modifier, 0));
     }},
};

// What a call changes in what the task manager stores, one line each.
std::vector<std::string> Changes(State& state, const Call& call, tollen::error_t& answer) {
  const TaskManager::Contents before = state.tm.contents();
  answer = call.call(state);
  return TaskManager::differences(before, state.tm.contents());
}

// The task ids of the stored profiles, in order, as plain numbers: they are compared after the
// root object that the records need is gone, and a created profile's id is in no difference.
std::vector<uint32_t> TaskIds(const TaskManager& tm) {
  std::vector<uint32_t> ids;
  for (const TaskManager::Contents::Entry& entry : tm.contents().profiles) ids.push_back(entry.taskId);
  return ids;
}

// Every interface method, with each allocation of its call failed in turn: the older
// framework's callers cannot take an exception, so each answers either what it answers with
// memory to spare, having changed the same, or the out-of-memory code having changed nothing
// or all that the whole call changes (a write whose notification cannot be sent has been
// made), and then, with memory to spare, the call again answers and changes what it does at
// first. A configuration update request that was taken ends with out of memory when its
// update runs out, having stored no schedule. A modifier is kept only by a recorded update.
TEST(TaskManagerWithOneFailedAllocation, AnswersOutOfMemoryFromEveryInterfaceMethod) {
  for (const Call& call : calls) {
    tollen::error_t expected = 0;
    std::vector<std::string> changed;
    std::vector<uint32_t> taskIds;
    {
      State reference;
      changed = Changes(reference, call, expected);
      taskIds = TaskIds(reference.tm);
    }
    unsigned memoryFailures = 0;
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 1000; ++point) {
      SCOPED_TRACE(std::string(call.name) + ", allocation " + std::to_string(point) + " failed");
      State state;
      const TaskManager::Contents before = state.tm.contents();
      tollen::error_t answer = 0;
      bool threw = false;
      test_support::FailAllocation(point);
      try {
        answer = call.call(state);
      } catch (...) {
        threw = true;
      }
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      ASSERT_FALSE(threw);
      const std::vector<std::string> changes = TaskManager::differences(before, state.tm.contents());
      if (answer == expected && state.modifier.completions == std::vector<qor::result_t>{out_of_memory}) {
        ++memoryFailures;
        EXPECT_EQ(changes, std::vector<std::string>{"scheduler requests 0 -> 1"});
      } else if (answer == expected) {
        EXPECT_EQ(changes, changed);
      } else {
        ++memoryFailures;
        EXPECT_EQ(answer, out_of_memory);
        EXPECT_TRUE(changes.empty() || changes == changed) << changes.front();
        EXPECT_EQ(call.call(state), expected) << "called again";
        EXPECT_EQ(TaskManager::differences(before, state.tm.contents()), changed) << "called again";
        EXPECT_EQ(TaskIds(state.tm), taskIds) << "called again";
      }
      EXPECT_EQ(state.modifier.references, 1 + state.tm.configuration_updates().size());
    }
    EXPECT_TRUE(completed) << call.name;
    EXPECT_GT(memoryFailures, 0u) << call.name;
  }
}

}  // namespace
