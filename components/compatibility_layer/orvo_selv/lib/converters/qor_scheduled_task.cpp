// The framework-scheduled task's schedule: read from the scheduler, and written through a
// configuration modifier that the scheduler calls back once the task manager saves.
#include <exception>
#include <new>
#include <utility>

#include "components/compatibility_layer/error_codes.h"
#include "qor/exception/exception.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/scheduler.h"
#include "qor/interfaces/task_manager_provider.h"
#include "qor/interfaces/tracer.h"
#include "qor/object.h"
#include "qor/objclient.h"
#include "qor/tollen/task_manager.h"
#include "qor/tollen_result.h"
#include "qor/trace/trace_stream.h"
#include "qor_schedule_converter.h"
#include "task_converter.h"

namespace dremo_settings_compatibility {

namespace {

// Source name and positions for the check exceptions thrown in this file.
constexpr const char source_file[] = "components/compatibility_layer/orvo_selv/lib/converters/task_converter";
constexpr int32_t schedule_updated_line = 239;
constexpr int32_t schedule_of_other_task_line = 331;
constexpr int32_t task_manager_line = 336;
constexpr int32_t scheduler_access_line = 339;
constexpr int32_t scheduler_task_line = 342;
constexpr int32_t configuration_line = 346;
constexpr int32_t modifier_for_other_task_line = 359;
// Level at which the update trace record is opened; nothing is written unless the tracer opens a
// record at that level.
constexpr int32_t update_trace_level = 700;
// Bit of extScheduleFlags that becomes the modifier's first flag.
constexpr uint32_t extended_schedule_bit = 1;

// Prefixes put before the traced messages and handled exceptions of each method.
constexpr char get_schedule_prefix[] =
    "dremo_settings_compatibility::TaskHeadersConverter::GetScheduleFromQorScheduler: ";
constexpr char create_modifier_prefix[] =
    "dremo_settings_compatibility::TaskHeadersConverter::CreateQorTaskScheduleModifier: ";
constexpr char update_prefix[] =
    "dremo_settings_compatibility::`anonymous-namespace'::QorScheduleModifier::UpdateTaskConfiguration: ";
constexpr char completed_prefix[] =
    "dremo_settings_compatibility::`anonymous-namespace'::QorScheduleModifier::ConfigurationUpdateRequestCompleted: ";

// Writes one converted schedule into the task's configuration when the scheduler asks, and
// tells the host when the update has been stored. Immutable after construction, so the
// scheduler's threads may call it.
class QorScheduleModifier : public qor::scheduler::IConfigurationModifier {
 public:
  using interfaces = qor::interface_map<qor::scheduler::IConfigurationModifier>;

  // The converted schedule is moved in whole, so the scheduler's callback only has to copy it. The
  // tracer is fetched once here.
  QorScheduleModifier(qor::IServiceLocator* locator, qor::string8_t taskName, qor::scheduler::Schedule schedule,
                      uint8_t firstFlag, uint8_t secondFlag)
      : locator_(locator),
        tracer_(qor::GetInterface<qor::ITracer>(locator)),
        taskName_(std::move(taskName)),
        schedule_(std::move(schedule)),
        firstFlag_(firstFlag),
        secondFlag_(secondFlag) {}

  qor::result_t QOR_CALL UpdateTaskConfiguration(qor::scheduler::ITask*,
                                                 qor::scheduler::TaskConfiguration* configuration) override {
    // A copy that fails must not read as a stored schedule.
    try {
      // Only the schedule field is written; the rest of the configuration stays as the scheduler
      // passed it.
      configuration->schedule = schedule_;
    } catch (const std::exception&) {
      return qor::TraceCurrentException(tracer_.get(), update_prefix);
    }
    qor::trace_record_t record;
    if (record.open(tracer_.get(), update_trace_level)) {
      qor::trace_stream_t stream(record);
      stream << update_prefix << "update schedule for task " << taskName_;
      stream.submit();
    }
    return qor::results::ok;
  }

  // Returns ok whether or not the store or the notice succeeded, so failures reach only the trace.
  // After a successful store, the host's IScheduleUpdateCompletion gets the task name and both
  // flags. If that call fails, the failure is thrown and traced in the same way.
  qor::result_t QOR_CALL ConfigurationUpdateRequestCompleted(qor::scheduler::ITask*, uint32_t,
                                                             qor::result_t result) override {
    try {
      if (qor::failed(result)) {
        TraceFailedUpdate(result);
      } else {
        const auto completion = qor::GetRequiredInterface<qor::scheduler::IScheduleUpdateCompletion>(locator_.get());
        const qor::result_t updated = completion->ScheduleUpdated(taskName_, firstFlag_, secondFlag_);
        if (qor::failed(updated)) throw qor::CheckResultFailedException(source_file, schedule_updated_line, updated);
      }
    } catch (const std::exception&) {
      qor::TraceCurrentException(tracer_.get(), completed_prefix);
    }
    return qor::results::ok;
  }

 private:
  // Traces the scheduler's failed result with its code and described text, when the tracer opens a
  // failure-level record.
  void TraceFailedUpdate(qor::result_t result) const {
    qor::trace_record_t record;
    if (!record.open(tracer_.get(), qor::failure_trace_level)) return;
    qor::trace_stream_t stream(record);
    stream << completed_prefix << "failed to update schedule for task " << taskName_ << ". Error is "
           << qor::detail::result_text_t{result, error_codes::DescribeResult(result).text};
    stream.submit();
  }

  qor::objptr_t<qor::IServiceLocator> locator_;
  qor::objptr_t<qor::ITracer> tracer_;
  qor::string8_t taskName_;
  qor::scheduler::Schedule schedule_;
  uint8_t firstFlag_;
  uint8_t secondFlag_;
};

// Turns a failed result into a CheckResultFailedException that carries `line`.
void ThrowIfFailed(qor::result_t result, int32_t line) {
  if (qor::failed(result)) throw qor::CheckResultFailedException(source_file, line, result);
}

// Goes from the locator's ITaskManagerProvider to its task manager; every failing step reports the
// same position.
TollenTaskManager& TaskManagerOf(qor::IServiceLocator* locator) {
  qor::objptr_t<ITaskManagerProvider> provider;
  ThrowIfFailed(qor::TryGetInterface(locator, provider), task_manager_line);
  // A provider or task manager missing despite success would be called through null.
  if (!provider) ThrowIfFailed(qor::results::no_interface, task_manager_line);
  TollenTaskManager* taskManager = nullptr;
  ThrowIfFailed(provider->GetTaskManager(&taskManager), task_manager_line);
  if (taskManager == nullptr) ThrowIfFailed(qor::results::no_interface, task_manager_line);
  return *taskManager;
}

// Walks from the task manager to the scheduler access, then to the named task, and asks for its
// configuration with schedule_request. The task manager's own error code is converted to a
// framework result first. A task the scheduler does not return is reported as not_found.
qor::scheduler::TaskConfiguration ReadConfiguration(qor::IServiceLocator* locator, const qor::string8_t& name) {
  qor::objptr_t<qor::scheduler::ISchedulerAccess> access;
  ThrowIfFailed(tq_qor::TollenErrorToQorResult(TaskManagerOf(locator).GetSchedulerAccess(access.put())),
                scheduler_access_line);
  if (!access) ThrowIfFailed(qor::results::no_interface, scheduler_access_line);
  qor::objptr_t<qor::scheduler::ITask> task;
  ThrowIfFailed(access->GetTask(name.data(), task.put()), scheduler_task_line);
  if (!task) ThrowIfFailed(qor::results::not_found, scheduler_task_line);
  qor::scheduler::TaskConfiguration configuration;
  ThrowIfFailed(task->GetConfiguration(qor::scheduler::schedule_request, &configuration), configuration_line);
  return configuration;
}

}  // namespace

// The type check comes first, so a task of another kind never reaches the scheduler.
Task::Schedule TaskHeadersConverter::GetScheduleFromQorScheduler(qor::IServiceLocator* locator,
                                                                 const qor::string8_t& name,
                                                                 const qor::string8_t& type) {
  try {
    if (!IsQorScheduledTask(type)) throw qor::CheckFailedException(source_file, schedule_of_other_task_line);
    // Fetching and converting happen in one step, so a record that ConvertFromQorSchedule refuses
    // goes to the handler below just like a failed read.
    return details::ConvertFromQorSchedule(locator, ReadConfiguration(locator, name).schedule);
  } catch (const std::exception&) {
    // The empty schedule stands for one the scheduler could not give; memory that ran out
    // here would read as a task that never runs.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, get_schedule_prefix);
    return Task::Schedule{};
  }
}

// The schedule is converted now, so any refusal from ConvertToQorSchedule shows up here rather
// than inside the scheduler's later callback.
qor::objptr_t<qor::scheduler::IConfigurationModifier> TaskHeadersConverter::CreateQorTaskScheduleModifier(
    qor::IServiceLocator* locator, const qor::string8_t& name, const qor::string8_t& type,
    const Task::Schedule& schedule) {
  try {
    if (!IsQorScheduledTask(type)) throw qor::CheckFailedException(source_file, modifier_for_other_task_line);
    // For example, extScheduleFlags 3 gives firstFlag 1, and 2 gives 0; secondFlag is the constant
    // 1.
    const uint8_t firstFlag = (schedule.extScheduleFlags & extended_schedule_bit) != 0 ? 1 : 0;
    const uint8_t secondFlag = 1;
    const details::ConditionFactory factory = details::ConditionFactory::FromLocator(locator);
    qor::scheduler::Schedule converted = details::ConvertToQorSchedule(locator, factory, schedule);
    // The modifier takes the converted schedule by move, along with the task name and both flags
    // it will pass on once the update is stored.
    return qor::objptr_t<qor::scheduler::IConfigurationModifier>::attach(qor::Object<QorScheduleModifier>::Create(
        locator, name, std::move(converted), firstFlag, secondFlag));
  } catch (const std::exception&) {
    // Without a modifier the apply leaves the former schedule in place, which only a schedule
    // the scheduler refuses may do.
    if (qor::HandlingLackOfMemory()) throw std::bad_alloc();
    qor::HandleCurrentException(locator, create_modifier_prefix);
    return nullptr;
  }
}

}  // namespace dremo_settings_compatibility
