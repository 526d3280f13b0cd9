/*
 * Keeps each ScheduleUpdated call as an Update holding the task name and both flag bytes, for a
 * test to read through updates().
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qor/interfaces/scheduler.h"
#include "qorhost/recording_double.h"
#include "qorhost/ref_counted.h"

namespace qorhost {

// Keeps the task name and flag bytes of each completed schedule update.
class ScheduleUpdateCompletion final
    : public RefCounted<ScheduleUpdateCompletion, qor::scheduler::IScheduleUpdateCompletion>,
      public RecordingDouble {
 public:
  struct Update {
    std::string taskName;
    uint8_t firstFlag;
    uint8_t secondFlag;
  };

  qor::result_t QOR_CALL ScheduleUpdated(const qor::string8_t& taskName, uint8_t firstFlag, uint8_t secondFlag) override;

  // Returns the member itself, not a copy.
  const std::vector<Update>& updates() const { return updates_; }

 private:
  // The destructor is private so that only the last Release, made by the befriended RefCounted,
  // deletes the object.
  ~ScheduleUpdateCompletion() override = default;
  friend class RefCounted<ScheduleUpdateCompletion, qor::scheduler::IScheduleUpdateCompletion>;

  std::vector<Update> updates_;
};

}  // namespace qorhost
