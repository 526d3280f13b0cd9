/*
 * Exposes a test double of the framework scheduler's access object: a locked map of tasks by name,
 * each with a stored schedule, plus switches that change how requests are answered. GetTask hands
 * out SchedulerTask objects that hold a reference on the access object and send their
 * configuration calls back to it by task name. Every scheduler entry point first asks the owning
 * task manager for an injected failure. Update requests are recorded with the task manager before
 * the modifier is called back, and their outcome reaches the modifier only through its completion
 * callback.
 */
#include "scheduler_access.h"

#include <new>
#include <utility>

#include "tollenhost/task_manager.h"

namespace tollenhost {
namespace {

// A scheduler task: its configuration and its updates go through the access object.
class SchedulerTask final : public SchedulerObject<qor::scheduler::ITask> {
 public:
  // Each task holds a reference on the access object, so the access object outlives every task
  // handed out.
  SchedulerTask(SchedulerAccess& access, std::string name) : access_(access), name_(std::move(name)) {
    access_.AddRef();
  }

  qor::result_t QOR_CALL RequestConfigurationUpdate(const qor::types::variant_t&, uint32_t request,
                                                    qor::scheduler::IConfigurationModifier* modifier,
                                                    uint32_t flags) override {
    if (modifier == nullptr) return qor::results::invalid_argument;
    // The call, the arguments and the modifier go to the access object, which also uses this task
    // as the one it passes to the modifier's callbacks; the first parameter is not used.
    return access_.update(this, name_, request, flags, modifier);
  }

  qor::result_t QOR_CALL GetConfiguration(uint32_t request,
                                          qor::scheduler::TaskConfiguration* configuration) override {
    if (configuration == nullptr) return qor::results::invalid_argument;
    return access_.configuration(name_, request, configuration);
  }

 private:
  // Private because a task is destroyed only by its last Release; this drops the reference the
  // constructor took.
  ~SchedulerTask() override { access_.Release(); }

  SchedulerAccess& access_;
  std::string name_;
};

}  // namespace

qor::result_t SchedulerAccess::GetTask(const char* name, qor::scheduler::ITask** task) {
  // An injected failure wins even over null arguments, so a test can fail GetTask whatever it is
  // passed.
  if (const qor::result_t failure = owner_.scheduler_failure("GetTask", name, 0); qor::failed(failure)) return failure;
  if (name == nullptr || task == nullptr) return qor::results::invalid_argument;
  try {
    {
      // The lock is held only for the look-up, not while the new task is allocated.
      std::lock_guard guard(mutex_);
      if (tasks_.count(name) == 0) return qor::results::not_found;
      // A test switch: success is reported but *task is set to null.
      if (null_tasks_) {
        *task = nullptr;
        return qor::results::ok;
      }
    }
    *task = new SchedulerTask(*this, name);
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

void SchedulerAccess::add(std::string name) {
  std::lock_guard guard(mutex_);
  // A name that is already present keeps its stored configuration.
  tasks_.try_emplace(std::move(name));
}

qor::scheduler::Schedule SchedulerAccess::schedule(const std::string& name) const {
  std::lock_guard guard(mutex_);
  // std::map::at throws std::out_of_range for an unknown name; set_schedule and set_schedules use
  // the same look-up.
  return tasks_.at(name).schedule;
}

void SchedulerAccess::set_schedule(const std::string& name, const qor::scheduler::Schedule& schedule) {
  std::lock_guard guard(mutex_);
  tasks_.at(name).schedule = schedule;
}

std::map<std::string, qor::scheduler::Schedule> SchedulerAccess::schedules() const {
  std::lock_guard guard(mutex_);
  std::map<std::string, qor::scheduler::Schedule> all;
  for (const auto& [name, configuration] : tasks_) all.emplace(name, configuration.schedule);
  return all;
}

void SchedulerAccess::set_schedules(const std::map<std::string, qor::scheduler::Schedule>& schedules) {
  std::lock_guard guard(mutex_);
  // Names are applied in map order, so an unknown name throws after the names sorted before it
  // have already been replaced.
  for (const auto& [name, schedule] : schedules) tasks_.at(name).schedule = schedule;
}

void SchedulerAccess::complete_updates_with(qor::result_t result) {
  std::lock_guard guard(mutex_);
  // Read by update only when the modifier succeeds; it becomes the result passed to
  // ConfigurationUpdateRequestCompleted.
  completion_ = result;
}

void SchedulerAccess::answer_tasks_with_null(bool on) {
  std::lock_guard guard(mutex_);
  null_tasks_ = on;
}

qor::result_t SchedulerAccess::configuration(const std::string& task, uint32_t request,
                                             qor::scheduler::TaskConfiguration* configuration) {
  if (const qor::result_t failure = owner_.scheduler_failure("GetConfiguration", task.c_str(), request);
      qor::failed(failure))
    return failure;
  // The schedule is the only configuration answered; any other request code is invalid_argument.
  if (request != qor::scheduler::schedule_request) return qor::results::invalid_argument;
  try {
    std::lock_guard guard(mutex_);
    configuration->schedule = tasks_.at(task).schedule;
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

qor::result_t SchedulerAccess::update(qor::scheduler::ITask* task, const std::string& name, uint32_t request,
                                      uint32_t flags, qor::scheduler::IConfigurationModifier* modifier) {
  if (const qor::result_t failure = owner_.scheduler_failure("RequestConfigurationUpdate", name.c_str(), request);
      qor::failed(failure))
    return failure;
  // The modifier is kept only by an update that is recorded: one whose memory runs out holds
  // no reference to it.
  modifier->AddRef();
  try {
    owner_.record_update({name, request, flags, modifier});
  } catch (const std::bad_alloc&) {
    modifier->Release();
    return qor::results::out_of_memory;
  }

  // The modifier edits a default-constructed configuration, not the stored one, and only its
  // schedule is kept.
  qor::scheduler::TaskConfiguration edited;
  // A second injected-failure point: when it fails, the modifier is never asked to edit, but it
  // still gets the completion callback with that failure.
  qor::result_t result = owner_.scheduler_failure("UpdateTaskConfiguration", name.c_str(), request);
  if (!qor::failed(result)) result = modifier->UpdateTaskConfiguration(task, &edited);
  if (!qor::failed(result)) {
    std::lock_guard guard(mutex_);
    tasks_.at(name).schedule = std::move(edited.schedule);
    // Even after a successful edit, the stored schedule is replaced first and then the chosen
    // completion result is reported, so a test can simulate a late failure.
    result = completion_;
  }
  modifier->ConfigurationUpdateRequestCompleted(task, request, result);
  // The request itself always succeeds; a failure past the recording step reaches the caller only
  // through the completion callback.
  return qor::results::ok;
}

}  // namespace tollenhost
