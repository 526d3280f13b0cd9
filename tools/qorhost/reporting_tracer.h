#pragma once

// The program's tracer: it takes only the levels that the program reports, and failures, and
// prints each reported record as it is submitted, so that nothing is kept and the system skips
// whatever it would trace at a level that is not reported (the dumps of whole settings among
// them). Of the failures it keeps the reason of the first since it was last asked, for the
// line that ends a failed run.
#include <cstdint>
#include <mutex>
#include <string>

#include "qor/interfaces/tracer.h"
#include "qorhost/ref_counted.h"

class ReportingTracer final : public qorhost::RefCounted<ReportingTracer, qor::ITracer> {
 public:
  // Reports the levels up to `most_detailed`; a lower level is more severe.
  explicit ReportingTracer(int32_t most_detailed) : most_detailed_(most_detailed) {}

  qor::result_t QOR_CALL AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) override;
  void QOR_CALL SubmitRecord(char* buffer, uint32_t size) override;

  // The reason of the first failure record submitted since the last call, empty when there
  // was none: its text without the bracketed method name before it and the source location
  // after it, as one bounded line.
  std::string TakeFirstFailure();

 private:
  ~ReportingTracer() override = default;
  friend class qorhost::RefCounted<ReportingTracer, qor::ITracer>;

  // Enlarging a record keeps the level it was opened at.
  static constexpr int32_t grow_level = 1000;

  bool Taken(int32_t level) const;

  const int32_t most_detailed_;
  // Records of several threads come out whole, one a line.
  std::mutex output_;
  std::string first_failure_;
};
