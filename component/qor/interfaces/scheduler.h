#pragma once

// The framework scheduler as the older framework's task manager hands it out: tasks by name,
// whose configuration is updated through a modifier that the scheduler calls back.
#include "qor/interfaces/object.h"
#include "qor/scheduler/task_configuration.h"
#include "qor/types/variant.h"

namespace qor::scheduler {

struct ITask;

// The callback through which a task's new configuration is written.
struct IConfigurationModifier : IObject {
  static constexpr uint32_t iid = 0x5ae6bc1au;

  // Lets the modifier edit the configuration that the scheduler is about to store.
  virtual result_t QOR_CALL UpdateTaskConfiguration(ITask* task, TaskConfiguration* configuration) = 0;
  // The update request has ended with `result`; the scheduler then drops its reference.
  virtual result_t QOR_CALL ConfigurationUpdateRequestCompleted(ITask* task, uint32_t request, result_t result) = 0;
};

struct ITask : IObject {
  static constexpr uint32_t iid = 0x5ae6bc10u;

  // Asks for a configuration update of the kind `request`; the scheduler keeps a reference
  // to the modifier until it has called it back.
  virtual result_t QOR_CALL RequestConfigurationUpdate(const types::variant_t& value, uint32_t request,
                                                       IConfigurationModifier* modifier, uint32_t flags) = 0;
  // Fills the parts of the configuration that the request code selects (8: the schedule).
  virtual result_t QOR_CALL GetConfiguration(uint32_t request, TaskConfiguration* configuration) = 0;
};

struct ISchedulerAccess : IObject {
  static constexpr uint32_t iid = 0x5ae6bc11u;

  // A new reference to the task of that name.
  virtual result_t QOR_CALL GetTask(const char* name, ITask** task) = 0;
};

}  // namespace qor::scheduler

namespace qor::scheduler {

// Told by a configuration modifier that a task's schedule was written, with the modifier's
// two flag bytes.
struct IScheduleUpdateCompletion : IObject {
  static constexpr uint32_t iid = 0x35f98b90u;

  virtual result_t QOR_CALL ScheduleUpdated(const string8_t& taskName, uint8_t firstFlag, uint8_t secondFlag) = 0;
};

}  // namespace qor::scheduler
