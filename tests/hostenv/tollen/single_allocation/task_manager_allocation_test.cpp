#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "single_allocation_failure.h"
#include "tollenhost/root_object.h"
#include "tollenhost/task_manager.h"

namespace {

using tollenhost::ProfileBuilder;

constexpr tollen::error_t out_of_memory = static_cast<tollen::error_t>(0x80000041u);

cStruct161800 Settings(uint32_t word) {
  cStruct161800 settings;
  settings.m_word8 = word;
  EXPECT_EQ(settings.m_text.assign("a text long enough to need a block of its own", tollen::code_pages::narrow_text),
            0);
  return settings;
}

// A task manager with one profile under the framework's root object, and the records that the calls fill or write.
struct State {
  State() {
    tm.add(ProfileBuilder("Scan", "ods").settings(Settings(1)).task(7, 0x7001).preset(2, Settings(2)));
    tm.add_task_type("ods");
    EXPECT_EQ(created.m_profileName.assign("NewTask", tollen::code_pages::narrow_text), 0);
    const cStruct161800 written = Settings(3);
    EXPECT_EQ(settings.m_settingsObject.assign(&written), 0);
  }
  ~State() {
    if (access != nullptr) access->Release();
  }
  tollenhost::RootObject root;
  tollenhost::TaskManager tm;
  cTmProfileInfo info{0};
  cTmProfileInfo created{0};
  cTmProfileSettings settings;
  tollen::TaskTypeInfo type{};
  tollen::Storage* storage = nullptr;
  qor::scheduler::ISchedulerAccess* access = nullptr;
};

// Every interface method, with each allocation of its call failed in turn: the older framework's
// callers cannot take an exception, so each answers either what it answers with memory to spare
// or the out-of-memory code.
TEST(TaskManagerWithOneFailedAllocation, AnswersOutOfMemoryFromEveryInterfaceMethod) {
  const struct {
    const char* name;
    std::function<tollen::error_t(State&)> call;
  } calls[] = {
      {"GetProfileInfo", [](State& s) { return s.tm.GetProfileInfo("Scan", &s.info); }},
      {"SetProfileInfo", [](State& s) { return s.tm.SetProfileInfo("Scan", &s.settings, 0, 0); }},
      {"EnableProfile", [](State& s) { return s.tm.EnableProfile("Scan", true, 0, 0); }},
      {"CreateProfile", [](State& s) { return s.tm.CreateProfile(nullptr, &s.created, 0, 0); }},
      {"GetSettingsByLevel", [](State& s) { return s.tm.GetSettingsByLevel("Scan", 2, 0, &s.settings); }},
      {"GetProfileStorage", [](State& s) { return s.tm.GetProfileStorage("Scan", 0, &s.storage, 0); }},
      {"GetTaskInfo", [](State& s) { return s.tm.GetTaskInfo(7, &s.info); }},
      {"CommitChanges", [](State& s) { return s.tm.CommitChanges(); }},
      {"DeleteProfile2", [](State& s) { return s.tm.DeleteProfile2("Scan", 0); }},
      {"DeleteProfile", [](State& s) { return s.tm.DeleteProfile("Scan", 0); }},
      {"QueryTaskType", [](State& s) { return s.tm.QueryTaskType("ods", &s.type); }},
      {"GetSchedulerAccess", [](State& s) { return s.tm.GetSchedulerAccess(&s.access); }},
      {"SendMessage", [](State& s) { return s.tm.SendMessage(0, 1, nullptr, nullptr, 0); }},
  };
  for (const auto& [name, call] : calls) {
    unsigned memoryFailures = 0;
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 1000; ++point) {
      State state;
      test_support::FailAllocation(point);
      const tollen::error_t answer = call(state);
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      SCOPED_TRACE(std::string(name) + ", allocation " + std::to_string(point) + " failed");
      if (answer == out_of_memory) {
        ++memoryFailures;
      } else {
        EXPECT_EQ(answer, 0);
      }
    }
    EXPECT_TRUE(completed) << name;
    EXPECT_GT(memoryFailures, 0u) << name;
  }
}

}  // namespace
