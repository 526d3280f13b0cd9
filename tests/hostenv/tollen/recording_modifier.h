#pragma once

#include <vector>

#include "qor/interfaces/scheduler.h"

namespace tollenhost_test {

// A configuration modifier that writes a chosen state into the schedule it is asked to update,
// answers a chosen result and records the results its requests were ended with. It counts its
// references without owning itself: a reference the scheduler keeps past a request shows in
// the count.
class RecordingModifier final : public qor::scheduler::IConfigurationModifier {
 public:
  // Room for the completions of a test's requests, so that recording one never allocates: a
  // test may have the allocation that a request makes fail.
  RecordingModifier() { completions.reserve(4); }

  uint32_t QOR_CALL AddRef() override { return ++references; }
  uint32_t QOR_CALL Release() override { return --references; }
  qor::result_t QOR_CALL QueryInterface(uint32_t, void**) override { return qor::results::no_interface; }
  qor::result_t QOR_CALL UpdateTaskConfiguration(qor::scheduler::ITask*,
                                                 qor::scheduler::TaskConfiguration* configuration) override {
    configuration->schedule.state = state;
    return answer;
  }
  qor::result_t QOR_CALL ConfigurationUpdateRequestCompleted(qor::scheduler::ITask*, uint32_t,
                                                             qor::result_t result) override {
    completions.push_back(result);
    return qor::results::ok;
  }

  uint32_t references = 1;
  uint32_t state = 0;
  qor::result_t answer = qor::results::ok;
  std::vector<qor::result_t> completions;
};

}  // namespace tollenhost_test
