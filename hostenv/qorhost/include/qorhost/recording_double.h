#pragma once

#include <mutex>
#include <new>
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
  // Calls of operations done already that could not be recorded for lack of memory.
  unsigned lost_records() const {
    std::lock_guard guard(lock_);
    return lost_records_;
  }

 protected:
  // Records the call and answers the chosen code; a call that cannot be recorded for lack of
  // memory answers that, as a service does whose memory runs out, and lets no exception reach
  // the module that called.
  qor::result_t enter(const char* operation) noexcept {
    std::lock_guard guard(lock_);
    try {
      calls_.emplace_back(operation);
    } catch (const std::bad_alloc&) {
      return qor::results::out_of_memory;
    }
    return answer_;
  }
  // Records the call of an operation that has done its work already, such as a release, and
  // answers the chosen code: a record that memory cannot take is lost and counted, as the
  // tracer loses one, for the operation happened whatever its record.
  qor::result_t record_done(const char* operation) noexcept {
    std::lock_guard guard(lock_);
    try {
      calls_.emplace_back(operation);
    } catch (const std::bad_alloc&) {
      ++lost_records_;
    }
    return answer_;
  }

 private:
  mutable std::mutex lock_;
  qor::result_t answer_ = qor::results::ok;
  std::vector<std::string> calls_;
  unsigned lost_records_ = 0;
};

}  // namespace qorhost
