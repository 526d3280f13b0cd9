#include <gtest/gtest.h>

#include "policy_job_host.h"

namespace {

// A failure that a module traced before the policy is applied, while the run went on (as a
// step that got over it), is none of the reasons why the settings layer refuses the policy.
TEST_F(PolicyJobHost, RefusalTakesNoReasonTracedBeforeThePolicyIsApplied) {
  TraceFailure("[ReportClass] class not served here. At module.cpp(12)");
  EXPECT_EQ(ClosingLineOfJob(R"({"scanMode": {"QXPOLV_Val": 99}})"),
            "qorhost: policy file policy.json was refused by the settings layer: 0xa07f0001 (Conversion failed): "
            "Unsupported value \"99\" for conversion[enum dremo_settings_compatibility::orvo::FileAv::ScanMode -> "
            "enum enWorkingMode]; nothing applied\n");
}

}  // namespace

namespace {

// A tracer that memory has run out for: it has no record for any trace.
class TracerWithoutMemory final : public qorhost::RefCounted<TracerWithoutMemory, qor::ITracer> {
 public:
  qor::result_t QOR_CALL AllocateRecord(int32_t, qor::trace_record_t* record, uint32_t size) override {
    return record == nullptr && size == 0 ? qor::results::trace_level_prohibited : qor::results::out_of_memory;
  }
  void QOR_CALL SubmitRecord(char*, uint32_t) override {}
};

// A settings layer that answers that memory ran out has said why, though no module could
// trace a reason: it is no refusal of the policy.
TEST_F(PolicyJobHost, AnswerOfMemoryThatRanOutNeedsNoReasonTraced) {
  const auto tracer = qorhost::Ref<TracerWithoutMemory>::make();
  locator().remove(qor::ITracer::iid);
  locator().provide(qor::ITracer::iid, tracer.get());
  services().task_manager().fail("SetProfileInfo", static_cast<tollen::error_t>(qor::results::out_of_memory));
  EXPECT_EQ(ClosingLineOfJob(R"({"level": {"QXPOLV_Val": 7}})"),
            "qorhost: memory ran out while applying policy file policy.json: 0x80000041 (Out of memory); nothing "
            "applied\n");
}

}  // namespace
