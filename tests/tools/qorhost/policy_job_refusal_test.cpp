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
