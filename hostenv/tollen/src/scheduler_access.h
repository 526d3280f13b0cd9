#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "qor/interfaces/scheduler.h"

namespace tollenhost {

class TaskManager;

// Reference counting and interface look-up of the scheduler's objects: answers 0 and the
// interface's own id.
template <typename Interface>
class SchedulerObject : public Interface {
 public:
  uint32_t QOR_CALL AddRef() override { return ++references_; }
  uint32_t QOR_CALL Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  qor::result_t QOR_CALL QueryInterface(uint32_t iid, void** out) override {
    if (iid != 0 && iid != Interface::iid) return qor::results::no_interface;
    AddRef();
    *out = static_cast<Interface*>(this);
    return qor::results::ok;
  }

 protected:
  virtual ~SchedulerObject() = default;

 private:
  std::atomic<uint32_t> references_{1};
};

// The framework scheduler's access object of one task manager: its tasks by name, each with
// its configuration. It holds no reference on the task manager, which outlives every use of
// it in a test.
class SchedulerAccess final : public SchedulerObject<qor::scheduler::ISchedulerAccess> {
 public:
  explicit SchedulerAccess(TaskManager& owner) : owner_(owner) {}

  qor::result_t QOR_CALL GetTask(const char* name, qor::scheduler::ITask** task) override;

  void add(std::string name);
  // The task's stored schedule; std::out_of_range for a task it lacks.
  qor::scheduler::Schedule schedule(const std::string& name) const;
  void set_schedule(const std::string& name, const qor::scheduler::Schedule& schedule);
  // Every task's schedule, by task name; set_schedules replaces the schedules of the tasks named.
  std::map<std::string, qor::scheduler::Schedule> schedules() const;
  void set_schedules(const std::map<std::string, qor::scheduler::Schedule>& schedules);
  // The result that ends every later update request when the modifier succeeded.
  void complete_updates_with(qor::result_t result);
  // While on, GetTask answers success without a task for a task it has.
  void answer_tasks_with_null(bool on);

  // The task's configuration for request code 8: its schedule.
  qor::result_t configuration(const std::string& task, uint32_t request,
                              qor::scheduler::TaskConfiguration* configuration);
  // Records the update (the task manager keeps a reference to the modifier), then calls the
  // modifier back: UpdateTaskConfiguration on a copy of the task's configuration, which
  // replaces the stored one when the modifier succeeds, and ConfigurationUpdateRequestCompleted
  // with the modifier's failure or the chosen result.
  qor::result_t update(qor::scheduler::ITask* task, const std::string& name, uint32_t request, uint32_t flags,
                       qor::scheduler::IConfigurationModifier* modifier);

 private:
  TaskManager& owner_;
  mutable std::mutex mutex_;
  std::map<std::string, qor::scheduler::TaskConfiguration> tasks_;
  qor::result_t completion_ = qor::results::ok;
  bool null_tasks_ = false;
};

}  // namespace tollenhost
