#include <execinfo.h>
#include <gtest/gtest.h>

// The leak checker's own check, where the build has one: nonzero when it finds a leak, which
// it reports.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

// The first backtrace of a process has the loader take libgcc_s again, and the loader keeps the
// only pointer to the search list it allocates for it in the library's record from start-up,
// where the leak checker does not look. With the allocation functions replaced, the block is
// still the loader's and no leak.
TEST(LoaderAllocationsUnderReplacedAllocationFunctions, AreNoLeaks) {
  void* frames[8];
  ASSERT_GT(backtrace(frames, 8), 0);
  if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "this build has no leak checker";
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}

}  // namespace
