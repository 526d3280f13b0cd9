/*
 * Tests IsTraceLevelEnabled, which probes a tracer by asking AllocateRecord for a null, zero-size
 * record at the given level and treats only trace_level_ok as enabled. ProbeTracer records what it
 * was asked and returns a chosen answer, and a second test uses the host RecordingTracer's
 * per-level switches.
 */
#include "qor/trace/trace_level.h"

#include <gtest/gtest.h>

#include "qorhost/tracer.h"

namespace {

// A tracer whose probe answers a chosen code.
struct ProbeTracer final : qor::ITracer {
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  qor::result_t QueryInterface(uint32_t, void**) override { return qor::results::no_interface; }
  qor::result_t AllocateRecord(int32_t level, qor::trace_record_t* record, uint32_t size) override {
    asked_level = level;
    asked_record = record;
    asked_size = size;
    return answer;
  }
  void SubmitRecord(char*, uint32_t) override {}

  qor::result_t answer = 0;
  int32_t asked_level = 0;
  // Non-null and 99 as starting values, so the checks prove the probe passes a null record and
  // size 0.
  qor::trace_record_t* asked_record = reinterpret_cast<qor::trace_record_t*>(this);
  uint32_t asked_size = 99;
};

TEST(IsTraceLevelEnabled, OnlyTheEnabledAnswerOfTheProbeCounts) {
  ProbeTracer tracer;
  const struct {
    qor::result_t answer;
    bool enabled;
  } rows[] = {{qor::results::trace_level_ok, true},
              {qor::results::trace_level_prohibited, false},
              {qor::results::ok, false},
              {qor::results::invalid_argument, false}};
  for (const auto& row : rows) {
    tracer.answer = row.answer;
    EXPECT_EQ(qor::IsTraceLevelEnabled(&tracer, 700), row.enabled) << std::hex << row.answer;
    EXPECT_EQ(tracer.asked_level, 700);
    EXPECT_EQ(tracer.asked_record, nullptr);
    EXPECT_EQ(tracer.asked_size, 0u);
  }
  // A null tracer answers false.
  EXPECT_FALSE(qor::IsTraceLevelEnabled(nullptr, 700));
}

TEST(IsTraceLevelEnabled, FollowsTheHostTracersLevels) {
  auto tracer = qorhost::Ref<qorhost::RecordingTracer>::make();
  tracer->enable_level(800, false);
  EXPECT_TRUE(qor::IsTraceLevelEnabled(tracer.get(), 700));
  EXPECT_FALSE(qor::IsTraceLevelEnabled(tracer.get(), 800));
  // The probe leaves no record behind.
  EXPECT_TRUE(tracer->records().empty());
}

}  // namespace
