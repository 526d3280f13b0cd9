#pragma once

#include "qor/interfaces/task_manager_provider.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// The host's provider of the older framework's task manager: hands out the task manager it
// was given (which may be null), or fails with a chosen code.
class TaskManagerProvider final : public RefCounted<TaskManagerProvider, ITaskManagerProvider> {
 public:
  explicit TaskManagerProvider(TollenTaskManager* taskManager) : task_manager_(taskManager) {}

  qor::result_t QOR_CALL GetTaskManager(TollenTaskManager** taskManager) override;

  void fail(qor::result_t code) { failure_ = code; }
  unsigned calls() const { return calls_; }

 private:
  ~TaskManagerProvider() override = default;
  friend class RefCounted<TaskManagerProvider, ITaskManagerProvider>;

  TollenTaskManager* task_manager_;
  qor::result_t failure_ = qor::results::ok;
  unsigned calls_ = 0;
};

}  // namespace qorhost
