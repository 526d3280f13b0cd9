#include "run_failures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Points stdout's descriptor at /dev/null opened as asked, and back at the test's own stdout
// when it goes.
class StdoutOnDevNull {
 public:
  explicit StdoutOnDevNull(int access) : saved_(::dup(STDOUT_FILENO)) { Point(access); }
  StdoutOnDevNull(const StdoutOnDevNull&) = delete;
  StdoutOnDevNull& operator=(const StdoutOnDevNull&) = delete;
  ~StdoutOnDevNull() {
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

  void Point(int access) {
    const int fd = ::open("/dev/null", access | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
    ::close(fd);
  }

 private:
  int saved_;
};

// A write of the report that failed is a failure of the run, though the last flush, with
// nothing or something else left to write, succeeds: part of the report was lost.
TEST(RunFailures, AReportWriteThatFailedBeforeTheLastFlushFailsTheRun) {
  ASSERT_EQ(std::fflush(stdout), 0);
  RunFailures failures;
  std::string line;
  {
    // A descriptor open only for reading fails every write.
    StdoutOnDevNull devNull(O_RDONLY);
    std::fputs("job: a line of the report\n", stdout);
    ASSERT_NE(std::fflush(stdout), 0);
    devNull.Point(O_WRONLY);
    ::testing::internal::CaptureStderr();
    failures.PrintClosingLine();
    line = ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(failures.count(), 1);
  EXPECT_EQ(line, "qorhost: the report could not be written to stdout\n");
}

}  // namespace
