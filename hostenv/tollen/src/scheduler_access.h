#pragma once

#include <atomic>
#include <set>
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

// The framework scheduler's access object of one task manager: its tasks by name. It holds
// no reference on the task manager, which outlives every use of it in a test.
class SchedulerAccess final : public SchedulerObject<qor::scheduler::ISchedulerAccess> {
 public:
  explicit SchedulerAccess(TaskManager& owner) : owner_(owner) {}

  qor::result_t QOR_CALL GetTask(const char* name, qor::scheduler::ITask** task) override;

  void add(std::string name) { names_.insert(std::move(name)); }
  // A configuration update of one of its tasks, whose modifier already has the reference
  // that the task manager keeps.
  void record(std::string task, uint32_t request, uint32_t flags, qor::scheduler::IConfigurationModifier* modifier);

 private:
  TaskManager& owner_;
  std::set<std::string> names_;
};

}  // namespace tollenhost
