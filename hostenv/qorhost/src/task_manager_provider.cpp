/*
 * Counts every task manager request, answering a set failure before handing out the held manager.
 */
#include "qorhost/task_manager_provider.h"

namespace qorhost {

qor::result_t TaskManagerProvider::GetTaskManager(TollenTaskManager** taskManager) {
  ++calls_;
  if (qor::failed(failure_)) return failure_;
  *taskManager = task_manager_;
  return qor::results::ok;
}

}  // namespace qorhost
