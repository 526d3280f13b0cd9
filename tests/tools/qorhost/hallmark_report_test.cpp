#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "failing_allocations.h"
#include "hallmark_report.h"
#include "policy_job_host.h"
#include "qorhost/module_loader.h"
#include "run_failures.h"

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// The line that the failures end a run with.
std::string ClosingLine(RunFailures& failures) {
  ::testing::internal::CaptureStderr();
  failures.PrintClosingLine();
  return ::testing::internal::GetCapturedStderr();
}

// hallmark's three steps by themselves (its product version record, the environment values and
// its provider), each allocation failing in turn until a report needs no more, of the process
// and of its heap: a step that fails says so with the answer it gave, the code of memory that
// ran out, or says that memory ran out. Each of the three steps fails at some point, so that
// each line is seen. The program's locator, as hallmark's provider asks it for the host's
// services.
TEST_F(PolicyJobHost, HallmarkReportWithOneFailedAllocationNamesTheAnswerOfEachFailedStep) {
  const qorhost::Module hallmark(std::filesystem::path(QOR_MODULE_DIR) / "hallmark.so");
  std::set<std::string> steps;
  for (const Allocations* failing : {&process_allocations, &heap_allocations}) {
    bool completed = false;
    for (uint64_t point = 1; !completed && point < 20000; ++point) {
      SCOPED_TRACE(std::string(failing->name) + " " + std::to_string(point) + " failed");
      RunFailures failures;
      ::testing::internal::CaptureStdout();
      failing->Fail(point);
      try {
        ReportProduct(hallmark, &locator(), failures);
      } catch (const std::bad_alloc&) {
        // Ends the run as memory that ran out, in the program's main.
      }
      completed = !failing->Failed();
      failing->Fail(0);
      ::testing::internal::GetCapturedStdout();
      if (failures.count() == 0) continue;
      const std::string line = ClosingLine(failures);
      EXPECT_THAT(line, AnyOf(HasSubstr("answers 0x80000041"), HasSubstr("failed: out of memory"))) << line;
      steps.insert(line);
    }
    EXPECT_TRUE(completed) << failing->name;
  }
  for (const char* step : {"qorhost: hallmark: GetProductVersionInfo2 answers ",
                           "qorhost: hallmark: environment value ProductType not read: ", "qorhost: hallmark: provider "}) {
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const std::string& line) { return line.starts_with(step); }))
        << "no run ended with " << step;
  }
}

}  // namespace
