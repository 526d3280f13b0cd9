/*
 * Records each schedule update it is told of, as the task name copied into a std::string with its
 * two flags, then answers through enter("ScheduleUpdated") unless storing that record failed.
 */
#include "qorhost/schedule_update_completion.h"

#include "qorhost/memory_failure.h"

namespace qorhost {

qor::result_t ScheduleUpdateCompletion::ScheduleUpdated(const qor::string8_t& taskName, uint8_t firstFlag,
                                                        uint8_t secondFlag) {
  const qor::result_t kept = AnswerMemoryFailure([&] {
    updates_.push_back({std::string(taskName.data(), taskName.size()), firstFlag, secondFlag});
    return qor::results::ok;
  });
  // A failure from storing the record is returned as is, and enter is not called for that update.
  return qor::failed(kept) ? kept : enter("ScheduleUpdated");
}

}  // namespace qorhost
