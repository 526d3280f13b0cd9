#pragma once

// The program's tracer: it takes only the levels that the program reports, and failures, and
// prints each reported record as it is submitted, so that nothing is kept and the system skips
// whatever it would trace at a level that is not reported (the dumps of whole settings among
// them). Of the failures it keeps the reason of the first since it was last asked, for the
// line that ends a failed run. The modules call it from code that must not throw, so no entry
// point does: a first failure that memory cannot keep is noted as lost, without allocating.
#include <cstdint>
#include <mutex>
#include <string>

#include "qor/interfaces/tracer.h"
#include "qorhost/ref_counted.h"

class ReportingTracer final : public qorhost::RefCounted<ReportingTracer, qor::ITracer> {
 public:
  // Reports the levels up to `most_detailed`; a lower level is more severe.
  explicit ReportingTracer(int32_t most_detailed) : most_detailed_(most_detailed) {}

  qor::result_t QOR_CALL AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) noexcept override;
  void QOR_CALL SubmitRecord(char* buffer, uint32_t size) noexcept override;

  // The first failure record since the last call. Its reason is its text without the
  // bracketed method name before it and the source location after it (the location alone
  // when there is nothing else), as one bounded line; empty when there was none, or when
  // memory ran out as the record was made or kept, which `lostForMemory` says.
  struct FirstFailure {
    std::string reason;
    bool lostForMemory = false;
  };
  FirstFailure TakeFirstFailure();

 private:
  ~ReportingTracer() override = default;
  friend class qorhost::RefCounted<ReportingTracer, qor::ITracer>;

  // Enlarging a record keeps the level it was opened at.
  static constexpr int32_t grow_level = 1000;

  bool Taken(int32_t level) const;
  // A failure record at `level` that memory could not take whole.
  void NoteLost(int32_t level);

  const int32_t most_detailed_;
  // Records of several threads come out whole, one a line.
  std::mutex output_;
  std::string first_failure_;
  // Once set, no later failure stands in for the first.
  bool first_failure_lost_ = false;
};
