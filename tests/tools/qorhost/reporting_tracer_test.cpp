#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "qor/exception/handle_exception.h"
#include "qor/trace/trace_stream.h"
#include "qorhost/ref_counted.h"
#include "reporting_tracer.h"
#include "single_allocation_failure.h"

namespace {

// Prints no record: only failures are taken.
qorhost::Ref<ReportingTracer> Tracer() { return qorhost::Ref<ReportingTracer>::make(0); }

// A record at `level` as a module writes it, through a trace stream.
void Trace(ReportingTracer& tracer, int32_t level, std::string_view text) {
  qor::trace_record_t record;
  if (!record.open(&tracer, level)) return;
  qor::trace_stream_t stream(record);
  stream.write(text.data(), static_cast<uint32_t>(text.size()));
  stream.submit();
}

// The settings layer's record that follows a refusal's, which must never stand in for it.
constexpr char facade_record[] = "[LegacySettingsFacade::ApplySettings] 0xa07f0001 (Unknown result code)";

// A refusal's failure record that memory does not let the tracer open, grow or keep, as when
// memory stays exhausted from there on: the tracer throws nothing into the module (which calls
// it from code that must not throw), keeps no later record as the reason, and says that the
// first was lost for memory. A lost record at a level below failures is no reason lost.
TEST(ReportingTracerWithoutMemory, SaysThatTheFirstFailureWasLostAndTakesNoLaterOne) {
  const std::string long_reason = "unexpected scan action: 9" + std::string(600, ' ') + ". At converter(100) ";
  const struct {
    const char* name;
    int32_t level;
    std::function<void(ReportingTracer&)> traced;
    bool lost;
  } rows[] = {
      {"excerpted", qor::failure_trace_level,
       [](ReportingTracer& tracer) {
         qor::trace_record_t record;
         ASSERT_NE(record.open(&tracer, qor::failure_trace_level), nullptr);
         const std::string_view text = "[Apply] unexpected scan action: 9. At converter(100) ";
         std::memcpy(record.buffer, text.data(), text.size());
         test_support::FailAllocationsFrom(1);
         tracer.SubmitRecord(record.buffer, static_cast<uint32_t>(text.size()));
         record.buffer = nullptr;
       },
       true},
      {"opened", qor::failure_trace_level,
       [](ReportingTracer& tracer) {
         test_support::FailAllocationsFrom(1);
         Trace(tracer, qor::failure_trace_level, "[Apply] unexpected scan action: 9. At converter(100) ");
       },
       true},
      {"grown", qor::failure_trace_level,
       [&long_reason](ReportingTracer& tracer) {
         qor::trace_record_t record;
         ASSERT_NE(record.open(&tracer, qor::failure_trace_level), nullptr);
         qor::trace_stream_t stream(record);
         stream.write("[Apply] ", 8);
         test_support::FailAllocationsFrom(1);
         stream.write(long_reason.data(), static_cast<uint32_t>(long_reason.size()));
         test_support::FailAllocation(0);
         // The rest of the text finds room again, and is not why.
         stream.write("0xa07f0001", 10);
         stream.submit();
       },
       true},
      {"opened below failures", qor::expected_failure_trace_level,
       [](ReportingTracer& tracer) {
         test_support::FailAllocationsFrom(1);
         Trace(tracer, qor::expected_failure_trace_level, "[Apply] expected. At converter(100) ");
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto tracer = Tracer();
    row.traced(*tracer);
    test_support::FailAllocation(0);
    Trace(*tracer, qor::failure_trace_level, facade_record);
    const ReportingTracer::FirstFailure first = tracer->TakeFirstFailure();
    EXPECT_EQ(first.lostForMemory, row.lost);
    EXPECT_EQ(first.reason, row.lost ? "" : "0xa07f0001 (Unknown result code)");
    // Taken, the note goes: the next failure's reason is kept again.
    Trace(*tracer, qor::failure_trace_level, facade_record);
    const ReportingTracer::FirstFailure next = tracer->TakeFirstFailure();
    EXPECT_FALSE(next.lostForMemory);
    EXPECT_EQ(next.reason, "0xa07f0001 (Unknown result code)");
  }
}

// The reason is the description without the method before it and the location after it; a
// check that failed without a message keeps its location, which is all that says where.
TEST(ReportingTracer, TakesTheDescriptionOrTheLocationOfACheckWithoutMessageAsTheReason) {
  const struct {
    const char* record;
    const char* reason;
  } rows[] = {
      {"[Apply] unexpected scan action: 9. At converter(100) ", "unexpected scan action: 9"},
      {"[Apply] . At converter(470) ", "At converter(470)"},
      {"no method. At converter(470)", "no method"},
  };
  for (const auto& row : rows) {
    const auto tracer = Tracer();
    Trace(*tracer, qor::failure_trace_level, row.record);
    EXPECT_EQ(tracer->TakeFirstFailure().reason, row.reason) << row.record;
  }
}

}  // namespace
