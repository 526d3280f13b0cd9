#include "qorhost/schedule_update_completion.h"

namespace qorhost {

qor::result_t ScheduleUpdateCompletion::ScheduleUpdated(const qor::string8_t& taskName, uint8_t firstFlag,
                                                        uint8_t secondFlag) {
  updates_.push_back({std::string(taskName.data(), taskName.size()), firstFlag, secondFlag});
  return enter("ScheduleUpdated");
}

}  // namespace qorhost
