#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qor/result.h"

namespace qorhost {

// What every double of a host service shares: the names of the operations called, in order,
// and the code every operation answers (0 until a test chooses another).
class RecordingDouble {
 public:
  void answer(qor::result_t code) {
    std::lock_guard guard(lock_);
    answer_ = code;
  }
  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

 protected:
  // Records the call and answers the chosen code.
  qor::result_t enter(const char* operation) {
    std::lock_guard guard(lock_);
    calls_.emplace_back(operation);
    return answer_;
  }

 private:
  mutable std::mutex lock_;
  qor::result_t answer_ = qor::results::ok;
  std::vector<std::string> calls_;
};

}  // namespace qorhost
