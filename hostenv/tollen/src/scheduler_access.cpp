#include "scheduler_access.h"

#include <new>

#include "tollenhost/task_manager.h"

namespace tollenhost {
namespace {

// A scheduler task: records each configuration update in its task manager, which keeps a
// reference to the modifier.
class SchedulerTask final : public SchedulerObject<qor::scheduler::ITask> {
 public:
  SchedulerTask(SchedulerAccess& access, std::string name) : access_(access), name_(std::move(name)) {
    access_.AddRef();
  }

  qor::result_t QOR_CALL RequestConfigurationUpdate(const qor::types::variant_t&, uint32_t request,
                                                    qor::scheduler::IConfigurationModifier* modifier,
                                                    uint32_t flags) override {
    if (modifier == nullptr) return qor::results::invalid_argument;
    modifier->AddRef();
    access_.record(name_, request, flags, modifier);
    return qor::results::ok;
  }

 private:
  ~SchedulerTask() override { access_.Release(); }

  SchedulerAccess& access_;
  std::string name_;
};

}  // namespace

qor::result_t SchedulerAccess::GetTask(const char* name, qor::scheduler::ITask** task) {
  if (name == nullptr || task == nullptr) return qor::results::invalid_argument;
  if (names_.count(name) == 0) return qor::results::not_found;
  try {
    *task = new SchedulerTask(*this, name);
    return qor::results::ok;
  } catch (const std::bad_alloc&) {
    return qor::results::out_of_memory;
  }
}

void SchedulerAccess::record(std::string task, uint32_t request, uint32_t flags,
                             qor::scheduler::IConfigurationModifier* modifier) {
  owner_.record_update({std::move(task), request, flags, modifier});
}

}  // namespace tollenhost
