#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converters/task_converter.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/scheduler.h"
#include "qor/module_objects.h"
#include "qor/scheduler/conditions.h"
#include "qorhost/allocator.h"
#include "task_conversion_fixture.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace ids = qor::scheduler::condition_ids;
using dsc::TaskHeadersConverter;
using dsc::Task::Schedule;

constexpr char create_prefix[] = "dremo_settings_compatibility::TaskHeadersConverter::CreateQorTaskScheduleModifier: ";
constexpr char completed_prefix[] =
    "dremo_settings_compatibility::`anonymous-namespace'::QorScheduleModifier::ConfigurationUpdateRequestCompleted: ";

// Keeps what the modifier reports of each stored schedule; can answer a failure.
class Completion final : public qorhost::RefCounted<Completion, qor::scheduler::IScheduleUpdateCompletion> {
 public:
  struct Update {
    std::string task;
    uint8_t first, second;
  };
  qor::result_t QOR_CALL ScheduleUpdated(const qor::string8_t& task, uint8_t first, uint8_t second) override {
    updates.push_back({std::string(task.data(), task.size()), first, second});
    return answer;
  }
  std::vector<Update> updates;
  qor::result_t answer = qor::results::ok;
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class ScheduleModifier : public TaskConversionTest {
 protected:
  ScheduleModifier() { locator_->provide(qor::IAllocator::iid, allocator_.get()); }
  void TearDown() override {
    EXPECT_EQ(qor::module_object_count(), objects_before_);
    EXPECT_EQ(allocator_->live_blocks(), 0);
  }

  qor::objptr_t<qor::scheduler::IConfigurationModifier> Create(const char* type, const Schedule& schedule) {
    return TaskHeadersConverter::CreateQorTaskScheduleModifier(services(), "IocScanTask", type, schedule);
  }

  static Schedule Daily() {
    Schedule schedule;
    schedule.mode = 1;
    schedule.type = 3;
    schedule.days = 1;
    schedule.extScheduleFlags = 1;
    schedule.workingTimeout = 90;
    return schedule;
  }

  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
  const int32_t objects_before_ = qor::module_object_count();
};

TEST_F(ScheduleModifier, WritesItsScheduleIntoTheConfigurationAndCountsWhileAlive) {
  auto modifier = Create("iocscan", Daily());
  ASSERT_TRUE(modifier);
  EXPECT_EQ(qor::module_object_count(), objects_before_ + 1);

  qor::IObject* found = nullptr;
  EXPECT_EQ(modifier->QueryInterface(qor::scheduler::IConfigurationModifier::iid, reinterpret_cast<void**>(&found)),
            qor::results::ok);
  found->Release();
  EXPECT_EQ(modifier->QueryInterface(0, reinterpret_cast<void**>(&found)), qor::results::ok);
  found->Release();
  EXPECT_EQ(modifier->QueryInterface(0x5ae6bc10u, reinterpret_cast<void**>(&found)), qor::results::no_interface);

  tracer_->clear();
  qor::scheduler::TaskConfiguration configuration;
  EXPECT_EQ(modifier->UpdateTaskConfiguration(nullptr, &configuration), qor::results::ok);
  ASSERT_EQ(configuration.schedule.mainCondition.get_anyptr().serId, ids::composite);
  ASSERT_EQ(configuration.schedule.timeout.get_anyptr().serId, ids::timeout);
  EXPECT_EQ(configuration.word8, 3u);
  EXPECT_EQ(Traces(700), std::vector<std::string>{"dremo_settings_compatibility::`anonymous-namespace'::"
                                                  "QorScheduleModifier::UpdateTaskConfiguration: update schedule for "
                                                  "task IocScanTask"});
  // The copy is the scheduler's: a second update writes the same again.
  qor::scheduler::TaskConfiguration second;
  EXPECT_EQ(modifier->UpdateTaskConfiguration(nullptr, &second), qor::results::ok);
  EXPECT_NE(second.schedule.mainCondition.object(), configuration.schedule.mainCondition.object());
}

TEST_F(ScheduleModifier, NothingIsBuiltForOtherTasksOrSchedulesTheSchedulerCannotHold) {
  Schedule unknown = Daily();
  unknown.type = 9;
  const struct {
    const char* type;
    Schedule schedule;
  } cases[] = {{"ods", Daily()}, {"iocscan", unknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    tracer_->clear();
    EXPECT_FALSE(Create(c.type, c.schedule));
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(StartsWith(failures[0], create_prefix)) << failures[0];
  }
}

TEST_F(ScheduleModifier, ACompletedUpdateIsReportedWithTheFlagBytes) {
  const auto completion = qorhost::Ref<Completion>::make();
  locator_->provide(qor::scheduler::IScheduleUpdateCompletion::iid, completion.get());
  for (const uint32_t flags : {1u, 2u}) {
    Schedule schedule = Daily();
    schedule.extScheduleFlags = flags;
    auto modifier = Create("iocscan", schedule);
    ASSERT_TRUE(modifier);
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(nullptr, 8, qor::results::ok), qor::results::ok);
  }
  ASSERT_EQ(completion->updates.size(), 2u);
  EXPECT_EQ(completion->updates[0].task, "IocScanTask");
  EXPECT_EQ(completion->updates[0].first, 1);
  EXPECT_EQ(completion->updates[0].second, 1);
  EXPECT_EQ(completion->updates[1].first, 0);
  EXPECT_TRUE(Traces(300).empty());
}

TEST_F(ScheduleModifier, FailuresOfTheUpdateAreTracedAndAnsweredWithZero) {
  const auto completion = qorhost::Ref<Completion>::make();
  completion->answer = qor::results::out_of_memory;
  const struct {
    const char* name;
    bool offered;
    qor::result_t result;
    std::string expected;
  } cases[] = {
      {"failed update", true, qor::make_result(0x80000046),
       std::string(completed_prefix) + "failed to update schedule for task IocScanTask. Error is 0x80000046"},
      {"failing completion", true, qor::results::ok, completed_prefix},
      {"no completion", false, qor::results::ok, completed_prefix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracer_->clear();
    if (c.offered)
      locator_->provide(qor::scheduler::IScheduleUpdateCompletion::iid, completion.get());
    else
      locator_->remove(qor::scheduler::IScheduleUpdateCompletion::iid);
    auto modifier = Create("iocscan", Daily());
    ASSERT_TRUE(modifier);
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(nullptr, 8, c.result), qor::results::ok);
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(StartsWith(failures[0], c.expected)) << failures[0];
  }
}

}  // namespace
