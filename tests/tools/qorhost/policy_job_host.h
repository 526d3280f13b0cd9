#pragma once

// The host as the program sets it up for the policy job, the schema served, for tests that run
// the job in-process.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host_services.h"
#include "hosted_schema.h"
#include "policy_job.h"
#include "qor/exception/handle_exception.h"
#include "qor/interfaces/tracer.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "reporting_tracer.h"
#include "run_failures.h"
#include "tollenhost/root_object.h"

class PolicyJobHost : public ::testing::Test {
 protected:
  // In the program's order: the older framework's root finds the allocator, the services and
  // the schema find the root.
  PolicyJobHost() {
    locator_->provide(qor::IAllocator::iid, allocator_.get());
    olderFramework_.emplace(locator_.get());
    roots_ = qorhost::Ref<qorhost::RootProvider>::make(olderFramework_->root());
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(IGRootProvider::iid, roots_.get());
    services_.emplace(*locator_);
    schema_.emplace(QOR_MODULE_DIR, *locator_);
  }

  // A failure record as a module traces it: its method, its reason and where it was raised.
  void TraceFailure(std::string_view text) {
    qor::trace_record_t record;
    ASSERT_NE(record.open(tracer_.get(), qor::failure_trace_level), nullptr);
    ASSERT_LE(text.size(), qor::trace_record_t::initial_size);
    std::memcpy(record.buffer, text.data(), text.size());
    tracer_->SubmitRecord(record.buffer, static_cast<uint32_t>(text.size()));
  }

  // The job's report goes to stdout, apart from the line that ends the run, which this answers;
  // a job that ends by exception lets it pass, as to the program's main.
  std::string ClosingLineOfJob(const std::string& policy) {
    RunFailures failures;
    ::testing::internal::CaptureStdout();
    try {
      RunPolicyJob(QOR_MODULE_DIR, "policy.json", policy, *locator_, *services_, *tracer_, 3, failures);
    } catch (...) {
      ::testing::internal::GetCapturedStdout();
      throw;
    }
    ::testing::internal::CaptureStderr();
    failures.PrintClosingLine();
    const std::string line = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return line;
  }

  qorhost::ServiceLocator& locator() { return *locator_; }
  qorhost::CountingAllocator& allocator() { return *allocator_; }
  ReportingTracer& tracer() { return *tracer_; }
  HostServices& services() { return *services_; }

 private:
  qorhost::Ref<qorhost::ServiceLocator> locator_ = qorhost::Ref<qorhost::ServiceLocator>::make();
  qorhost::Ref<ReportingTracer> tracer_ = qorhost::Ref<ReportingTracer>::make(qor::expected_failure_trace_level);
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
  std::optional<tollenhost::RootObject> olderFramework_;
  qorhost::Ref<qorhost::RootProvider> roots_;
  std::optional<HostServices> services_;
  std::optional<HostedSchema> schema_;
};
