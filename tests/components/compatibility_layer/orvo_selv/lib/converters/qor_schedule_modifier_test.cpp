/*
 * Tests the schedule modifier that TaskHeadersConverter builds from a Task::Schedule, and the
 * reverse read of a schedule from the scheduler. The ScheduleModifier fixture puts a counting
 * allocator in the locator. On tear-down it checks that the module object count and the
 * allocator's live blocks are back where they started, so each test must drop its modifiers first.
 * The direct tests call UpdateTaskConfiguration and ConfigurationUpdateRequestCompleted on the
 * modifier themselves. SchedulerRoundTrip instead hands the modifier to a host task manager's
 * scheduler, which writes the configuration and reports completion to a registered
 * IScheduleUpdateCompletion. Failures are checked through the recorded traces, matched either
 * exactly or by prefix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter_test_support.h"
#include "converters/task_converter.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/scheduler.h"
#include "qor/module_objects.h"
#include "qor/scheduler/conditions.h"
#include "qorhost/allocator.h"
#include "qorhost/schedule_update_completion.h"
#include "qorhost/task_manager_provider.h"
#include "tollenhost/task_manager.h"
#include "task_conversion_fixture.h"

namespace {

namespace dsc = dremo_settings_compatibility;
namespace ids = qor::scheduler::condition_ids;
using dsc::TaskHeadersConverter;
using dsc::Task::Schedule;

// Prefix of the traces from CreateQorTaskScheduleModifier; each expected failure text is joined
// straight onto it.
constexpr char create_prefix[] = "dremo_settings_compatibility::TaskHeadersConverter::CreateQorTaskScheduleModifier: ";
// Prefix of the traces from the modifier's completion handler. Some cases only check that a trace
// starts with it, because the rest of their text is not fixed.
constexpr char completed_prefix[] =
    "dremo_settings_compatibility::`anonymous-namespace'::QorScheduleModifier::ConfigurationUpdateRequestCompleted: ";

using Completion = qorhost::ScheduleUpdateCompletion;

// rfind starting at position 0 can only match at the very start, so this is true exactly when text
// begins with prefix.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Extends TaskConversionTest with an allocator whose blocks are counted, and with leak checks that
// run after every test.
class ScheduleModifier : public TaskConversionTest {
 protected:
  // The allocator is provided in the constructor, before any test builds a modifier, so
  // allocations made through the locator's IAllocator are all counted.
  ScheduleModifier() { locator_->provide(qor::IAllocator::iid, allocator_.get()); }
  // A modifier still held, or a block not freed, fails the test here rather than in its body.
  void TearDown() override {
    EXPECT_EQ(qor::module_object_count(), objects_before_);
    EXPECT_EQ(allocator_->live_blocks(), 0);
  }

  // Builds the modifier for the task named IocScanTask. A null result means nothing was built:
  // "iocscan" with a mappable schedule succeeds, while "ods" is refused.
  qor::objptr_t<qor::scheduler::IConfigurationModifier> Create(const char* type, const Schedule& schedule) {
    return TaskHeadersConverter::CreateQorTaskScheduleModifier(services(), "IocScanTask", type, schedule);
  }

  // Sets mode 1, type 3, days 1, flag 1 and timeout 90. The round-trip tests expect to read all
  // five back unchanged.
  static Schedule Daily() {
    Schedule schedule;
    schedule.mode = 1;
    schedule.type = 3;
    schedule.days = 1;
    schedule.extScheduleFlags = 1;
    schedule.workingTimeout = 90;
    return schedule;
  }

  // Member initialisers run before the constructor body, so the allocator exists when the
  // constructor hands it to the locator.
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
  // Taken as the fixture is built, before any modifier exists. Both TearDown and the in-test count
  // checks compare against it.
  const int32_t objects_before_ = qor::module_object_count();
};

// A live modifier raises the module object count by exactly one. It answers QueryInterface for its
// own iid and for 0, refuses other ids, and writes a fresh set of conditions on every update.
TEST_F(ScheduleModifier, WritesItsScheduleIntoTheConfigurationAndCountsWhileAlive) {
  auto modifier = Create("iocscan", Daily());
  ASSERT_TRUE(modifier);
  EXPECT_EQ(qor::module_object_count(), objects_before_ + 1);

  // Each successful QueryInterface adds a reference, which is released at once so the tear-down
  // count can come back down.
  qor::IObject* found = nullptr;
  EXPECT_EQ(modifier->QueryInterface(qor::scheduler::IConfigurationModifier::iid, reinterpret_cast<void**>(&found)),
            qor::results::ok);
  found->Release();
  EXPECT_EQ(modifier->QueryInterface(0, reinterpret_cast<void**>(&found)), qor::results::ok);
  found->Release();
  // An id the modifier does not expose is refused with no_interface, and no reference is taken.
  EXPECT_EQ(modifier->QueryInterface(0x5ae6bc10u, reinterpret_cast<void**>(&found)), qor::results::no_interface);

  // Cleared so that the check below sees only the trace written by this update.
  tracer_->clear();
  qor::scheduler::TaskConfiguration configuration;
  // The update writes a composite main condition and a timeout condition, and sets word8 to 3, the
  // same value as Daily's type.
  EXPECT_EQ(modifier->UpdateTaskConfiguration(nullptr, &configuration), qor::results::ok);
  ASSERT_EQ(configuration.schedule.mainCondition.get_anyptr().serId, ids::composite);
  ASSERT_EQ(configuration.schedule.timeout.get_anyptr().serId, ids::timeout);
  EXPECT_EQ(configuration.word8, 3u);
  EXPECT_EQ(Traces(700), std::vector<std::string>{"dremo_settings_compatibility::`anonymous-namespace'::"
                                                  "QorScheduleModifier::UpdateTaskConfiguration: update schedule for "
                                                  "task IocScanTask"});
  // The copy is the scheduler's: a second update writes the same again.
  qor::scheduler::TaskConfiguration second;
  // The two configurations hold different condition objects, so each update builds its own
  // conditions instead of sharing one.
  EXPECT_EQ(modifier->UpdateTaskConfiguration(nullptr, &second), qor::results::ok);
  EXPECT_NE(second.schedule.mainCondition.object(), configuration.schedule.mainCondition.object());
}

// An unknown task type and a schedule type the converter cannot map both make Create return null
// and write exactly one trace.
TEST_F(ScheduleModifier, NothingIsBuiltForOtherTasksOrSchedulesTheSchedulerCannotHold) {
  Schedule unknown = Daily();
  // Type 9 is a schedule type the mapper rejects, as its expected message shows.
  unknown.type = 9;
  // The mapper writes a blank after the prefix, then the failure and its place.
  const struct {
    const char* type;
    Schedule schedule;
    std::string failure;
  } cases[] = {
      {"ods", Daily(), " . At components/compatibility_layer/orvo_selv/lib/converters/task_converter(359) "},
      {"iocscan", unknown,
       " Unknown type of codition: 0x9. At components/compatibility_layer/orvo_selv/lib/converters/"
       "qor_schedule_converter(267) "},
  };
  // Each case clears the traces first, so one failure per case is counted on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    tracer_->clear();
    EXPECT_FALSE(Create(c.type, c.schedule));
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], create_prefix + c.failure);
  }
}

// With a completion registered, each completed update reports the task name and flag bytes taken
// from extScheduleFlags. Flags 1 gives firstFlag 1 and secondFlag 1; flags 2 gives firstFlag 0.
TEST_F(ScheduleModifier, ACompletedUpdateIsReportedWithTheFlagBytes) {
  const auto completion = qorhost::Ref<Completion>::make();
  locator_->provide(qor::scheduler::IScheduleUpdateCompletion::iid, completion.get());
  // Each pass's modifier goes out of scope at the end of that pass, so both are released before
  // tear-down.
  for (const uint32_t flags : {1u, 2u}) {
    Schedule schedule = Daily();
    schedule.extScheduleFlags = flags;
    auto modifier = Create("iocscan", schedule);
    ASSERT_TRUE(modifier);
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(nullptr, 8, qor::results::ok), qor::results::ok);
  }
  const auto updates = completion->updates();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].taskName, "IocScanTask");
  EXPECT_EQ(updates[0].firstFlag, 1);
  EXPECT_EQ(updates[0].secondFlag, 1);
  EXPECT_EQ(updates[1].firstFlag, 0);
  // A successful completion writes no failure trace.
  EXPECT_TRUE(Traces(300).empty());
}

// Three ways the completion step can fail. In each one ConfigurationUpdateRequestCompleted still
// returns ok and writes exactly one trace.
TEST_F(ScheduleModifier, FailuresOfTheUpdateAreTracedAndAnsweredWithZero) {
  const auto completion = qorhost::Ref<Completion>::make();
  // Set once for all cases: whenever this completion is offered, it answers out_of_memory.
  completion->answer(qor::results::out_of_memory);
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
    // The locator keeps its state between passes, so each case sets or removes the completion
    // explicitly.
    if (c.offered)
      locator_->provide(qor::scheduler::IScheduleUpdateCompletion::iid, completion.get());
    else
      locator_->remove(qor::scheduler::IScheduleUpdateCompletion::iid);
    auto modifier = Create("iocscan", Daily());
    ASSERT_TRUE(modifier);
    EXPECT_EQ(modifier->ConfigurationUpdateRequestCompleted(nullptr, 8, c.result), qor::results::ok);
    const std::vector<std::string> failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    // This is a prefix match. In the failed-update case, text after the error code is not checked;
    // in the other two cases, only the prefix is.
    EXPECT_TRUE(StartsWith(failures[0], c.expected)) << failures[0];
  }
}

// The framework scheduler of the older framework's task manager, reached through the host's
// task-manager provider.
class SchedulerRoundTrip : public ScheduleModifier {
 protected:
  // Registers the scheduler task, then exposes the task manager through the provider and registers
  // the shared completion. Every round-trip test relies on all three.
  SchedulerRoundTrip() {
    tm_.add_scheduler_task("IocScanTask");
    locator_->provide(ITaskManagerProvider::iid, provider_.get());
    locator_->provide(qor::scheduler::IScheduleUpdateCompletion::iid, completion_.get());
  }
  // The modifiers and the written conditions go before the counts are checked.
  void TearDown() override {
    tm_.release_modifiers();
    tm_.set_scheduler_schedule("IocScanTask", qor::scheduler::Schedule());
    // The base checks run last. Run earlier, they would still see the scheduler's modifier and the
    // written conditions.
    ScheduleModifier::TearDown();
  }

  // What the task manager's save step does with a stored modifier.
  qor::result_t Request(qor::scheduler::IConfigurationModifier* modifier) {
    qor::scheduler::ISchedulerAccess* access = nullptr;
    EXPECT_EQ(tm_.GetSchedulerAccess(&access), 0);
    qor::scheduler::ITask* task = nullptr;
    EXPECT_EQ(access->GetTask("IocScanTask", &task), 0);
    // By the time this returns, the scheduler has applied the modifier and reported to the
    // completion, as the round-trip test checks right afterwards.
    const qor::result_t result = task->RequestConfigurationUpdate(qor::types::variant_t(), 8, modifier, 0);
    // Both references are released here, so they do not show up in the tear-down counts.
    task->Release();
    access->Release();
    return result;
  }

  // Reads the task's schedule back from the scheduler through the provider. A failing step is
  // traced and gives an all-zero Schedule, as the last test shows.
  Schedule Read(const char* type = "iocscan") {
    return TaskHeadersConverter::GetScheduleFromQorScheduler(services(), "IocScanTask", type);
  }

  tollenhost::TaskManager tm_;
  // Declared after tm_, so the task manager already exists when the provider is made with its
  // address.
  qorhost::Ref<qorhost::TaskManagerProvider> provider_ = qorhost::Ref<qorhost::TaskManagerProvider>::make(&tm_);
  qorhost::Ref<Completion> completion_ = qorhost::Ref<Completion>::make();
};

// Request runs the whole path: the scheduler asks the modifier to write the configuration, and
// then the completion records the update.
TEST_F(SchedulerRoundTrip, AScheduleWrittenThroughTheSchedulerReadsBack) {
  auto modifier = Create("iocscan", Daily());
  ASSERT_TRUE(modifier);
  EXPECT_EQ(Request(modifier.get()), 0);
  // Only the test's own reference is dropped; the scheduler keeps its own, which the final count
  // check expects.
  modifier = nullptr;
  const auto updates = completion_->updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].taskName, "IocScanTask");
  EXPECT_EQ(updates[0].firstFlag, 1);
  EXPECT_EQ(tm_.scheduler_schedule("IocScanTask").mainCondition.get_anyptr().serId, ids::composite);

  // Reading the stored conditions back must give exactly the five fields Daily set.
  const Schedule back = Read();
  EXPECT_EQ(back.mode, 1u);
  EXPECT_EQ(back.type, 3u);
  EXPECT_EQ(back.days, 1u);
  EXPECT_EQ(back.extScheduleFlags, 1u);
  EXPECT_EQ(back.workingTimeout, 90u);
  EXPECT_TRUE(Traces(300).empty());
  // The scheduler still holds the modifier until it lets it go.
  EXPECT_EQ(qor::module_object_count(), objects_before_ + 1);
}

TEST_F(SchedulerRoundTrip, AFailedUpdateIsTracedAndNothingIsReported) {
  // The scheduler now completes every update with this result, so the modifier traces the failure
  // and reports nothing to the completion.
  tm_.complete_scheduler_updates_with(qor::make_result(0x80000046));
  auto modifier = Create("iocscan", Daily());
  ASSERT_TRUE(modifier);
  // Request still returns 0, because the failure arrives only through the completion callback.
  EXPECT_EQ(Request(modifier.get()), 0);
  EXPECT_TRUE(completion_->updates().empty());
  const auto failures = Traces(300);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(StartsWith(failures[0], std::string(completed_prefix) +
                                          "failed to update schedule for task IocScanTask. Error is 0x80000046"))
      << failures[0];
}

// Memory that runs out while the schedule is read or converted fails the call: an all-zero
// schedule would read as a task that never runs, a missing modifier would keep the old one.
TEST_F(SchedulerRoundTrip, LackOfMemoryFailsTheReadAndTheModifierInsteadOfTheirEmptyResults) {
  auto modifier = Create("iocscan", Daily());
  ASSERT_EQ(Request(modifier.get()), 0);
  modifier = nullptr;
  Schedule back;
  // Every run of the read under ForEachAllocationFailure must end with the full schedule in back.
  // A run that produced an all-zero schedule would fail these checks.
  ForEachAllocationFailure(
      allocator_.get(), [&] { back = Schedule(); }, [&] { back = Read(); }, [] {},
      [&] {
        EXPECT_EQ(back.mode, 1u);
        EXPECT_EQ(back.type, 3u);
        EXPECT_EQ(back.days, 1u);
        EXPECT_EQ(back.extScheduleFlags, 1u);
        EXPECT_EQ(back.workingTimeout, 90u);
      });
  bool built = false;
  // The same holds for building the modifier: every run that returns must report a built modifier,
  // never a null one.
  ForEachAllocationFailure(
      allocator_.get(), [&] { built = false; }, [&] { built = static_cast<bool>(Create("iocscan", Daily())); }, [] {},
      [&] { EXPECT_TRUE(built); });

  // A step that answers lack of memory ran out of it all the same.
  tm_.fail("GetConfiguration", qor::results::out_of_memory);
  // A scheduler step that answers out_of_memory makes Read throw std::bad_alloc instead of
  // returning zeros.
  EXPECT_THROW(Read(), std::bad_alloc);
  // Reset to 0 so that the step answers normally again.
  tm_.fail("GetConfiguration", 0);
}

// Each case breaks one step of the read path, expects an all-zero schedule and one exact trace,
// and then undoes every break so the next case starts clean.
TEST_F(SchedulerRoundTrip, EachFailingStepReadsAsAnAllZeroSchedule) {
  qorhost::Ref<Completion> kept = completion_;
  auto modifier = Create("iocscan", Daily());
  ASSERT_EQ(Request(modifier.get()), 0);
  // Passed to each case's fail function. Only cases that take a code use it, and its text then
  // appears in the trace.
  const qor::result_t denied = qor::make_result(0x80000046);
  // Each step fails at its own line of the task converter, with the step's result; the mapper
  // writes a blank after the prefix.
  const std::string at = ". At components/compatibility_layer/orvo_selv/lib/converters/task_converter(";
  const std::string invalid = " 0x80000046 (Invalid argument)";
  const struct {
    const char* name;
    std::function<void(qor::result_t)> fail;
    const char* type;
    std::string failure;
  } cases[] = {
      {"other task type", [](qor::result_t) {}, "ods", " " + at + "331) "},
      {"no provider", [this](qor::result_t) { locator_->remove(ITaskManagerProvider::iid); }, "iocscan",
       " 0x8000004c (Not found)" + at + "336) "},
      {"provider fails", [this](qor::result_t code) { provider_->fail(code); }, "iocscan", invalid + at + "336) "},
      {"no scheduler access", [this](qor::result_t code) { tm_.fail("GetSchedulerAccess", code); }, "iocscan",
       invalid + at + "339) "},
      {"no task", [this](qor::result_t code) { tm_.fail("GetTask", code); }, "iocscan", invalid + at + "342) "},
      {"success without a task", [this](qor::result_t) { tm_.answer_scheduler_tasks_with_null(true); }, "iocscan",
       " 0x8000004c (Not found)" + at + "342) "},
      {"no configuration", [this](qor::result_t code) { tm_.fail("GetConfiguration", code); }, "iocscan",
       invalid + at + "346) "},
  };
  const char get_prefix[] = "dremo_settings_compatibility::TaskHeadersConverter::GetScheduleFromQorScheduler: ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tracer_->clear();
    c.fail(denied);
    const Schedule back = Read(c.type);
    EXPECT_EQ(back.type, 0u);
    EXPECT_EQ(back.mode, 0u);
    EXPECT_EQ(back.days, 0u);
    EXPECT_EQ(back.workingTimeout, 0u);
    const auto failures = Traces(300);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], std::string(get_prefix) + c.failure);
    // Restores the provider and all three steps. Failing with ok or 0 means answering normally.
    locator_->provide(ITaskManagerProvider::iid, provider_.get());
    provider_->fail(qor::results::ok);
    for (const char* step : {"GetSchedulerAccess", "GetTask", "GetConfiguration"}) tm_.fail(step, 0);
    tm_.answer_scheduler_tasks_with_null(false);
  }
  // After the last reset the read succeeds again, so no break was left behind.
  EXPECT_EQ(Read().type, 3u);
}

}  // namespace
