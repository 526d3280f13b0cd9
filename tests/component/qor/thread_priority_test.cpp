// The thread priority helpers over ntdll's thread information and the thread's scheduling
// priority, with the stand-in's controls forcing the answers.
#include <gtest/gtest.h>
#include <windows.h>

#include "hostenv/win32_ntdll_controls.h"
#include "hostenv/win32_sync_controls.h"
#include "qor/system/thread_priority.h"

namespace {

namespace sys = qor::system;

// Codes used for refused classes and for failures that have no converter.
constexpr qor::result_t not_supported = qor::make_result(0x80000042);
constexpr qor::result_t unspecified_error = qor::make_result(0x8000004B);

// Puts the current thread's priorities back to normal after each test.
class ThreadPriority : public ::testing::Test {
 protected:
  // Clears any forced failure first, so the resets after it take effect. Then it restores normal
  // scheduling, I/O priority 2 and page priority 5, the values the other tests read as defaults.
  void TearDown() override {
    hostenv::win32::fail_thread_information(STATUS_SUCCESS);
    hostenv::win32::force_thread_priority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    sys::SetThreadInformation(2, GetCurrentThread(), sys::thread_io_priority);
    sys::SetThreadInformation(5, GetCurrentThread(), sys::thread_page_priority);
  }
};

TEST_F(ThreadPriority, SchedulingPriorityIsClampedToSevenValues) {
  const struct {
    int running_at;
    int32_t reported;
  } cases[] = {
      {-31, -15}, {-16, -15}, {-15, -15}, {-14, -2}, {-3, -2}, {-2, -2}, {-1, -1}, {0, 0},
      {1, 1},     {2, 2},     {3, 2},     {14, 2},   {15, 15}, {16, 15}, {31, 15},
  };
  // Worked: 3 and 14 report 2, and −3 and −14 report −2. Only −15, −2 to 2, and 15 come back as
  // themselves.
  for (const auto& c : cases) {
    hostenv::win32::force_thread_priority(GetCurrentThread(), c.running_at);
    EXPECT_EQ(sys::GetThreadPriorityClamped(), c.reported) << "running at " << c.running_at;
  }
}

// GetThreadPriority's failure answer is no priority: the work that follows keeps the normal one.
TEST_F(ThreadPriority, UnreadableSchedulingPriorityCountsAsNormal) {
  // THREAD_PRIORITY_ERROR_RETURN is GetThreadPriority's failure value, and the helper turns it
  // into the normal priority.
  hostenv::win32::force_thread_priority(GetCurrentThread(), THREAD_PRIORITY_ERROR_RETURN);
  EXPECT_EQ(sys::GetThreadPriorityClamped(), THREAD_PRIORITY_NORMAL);
}

TEST_F(ThreadPriority, PagePriorityIsNormalOrLow) {
  const struct {
    int32_t set;
    uint32_t reported;
  } cases[] = {{0, 2}, {1, 2}, {3, 2}, {4, 2}, {5, 5}, {6, 5}, {7, 5}};
  // Set values 0 to 4 read back as 2, and 5 to 7 read back as 5.
  for (const auto& c : cases) {
    ASSERT_EQ(sys::SetThreadInformation(c.set, GetCurrentThread(), sys::thread_page_priority), 0);
    EXPECT_EQ(sys::GetThreadPagePriority(), c.reported) << "page priority " << c.set;
  }
}

TEST_F(ThreadPriority, IoPriorityIsReportedAsSet) {
  // With the TearDown defaults in place, I/O priority reads 2 before anything is set.
  EXPECT_EQ(sys::GetThreadIoPriority(), 2u);
  ASSERT_EQ(sys::SetThreadInformation(0, GetCurrentThread(), sys::thread_io_priority), 0);
  EXPECT_EQ(sys::GetThreadIoPriority(), 0u);
  // Starts at 99, so the check proves the query wrote through the pointer.
  uint32_t value = 99;
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), sys::thread_io_priority, &value), 0);
  EXPECT_EQ(value, 0u);
}

TEST_F(ThreadPriority, FailedQueriesLeaveTheDefaults) {
  ASSERT_EQ(sys::SetThreadInformation(1, GetCurrentThread(), sys::thread_page_priority), 0);
  ASSERT_EQ(sys::SetThreadInformation(0, GetCurrentThread(), sys::thread_io_priority), 0);
  // With every call forced to fail, the getters fall back to 2 and 5 even though 0 and 1 were just
  // set, while the raw query reports the failure.
  hostenv::win32::fail_thread_information(STATUS_ACCESS_DENIED);
  EXPECT_EQ(sys::GetThreadIoPriority(), 2u);
  EXPECT_EQ(sys::GetThreadPagePriority(), 5u);
  uint32_t value = 99;
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), sys::thread_io_priority, &value),
            qor::make_result(0x80000045));
  EXPECT_EQ(value, 99u) << "a failed query leaves the value";
}

// Each failure status reaches the caller through its Win32 error; an unknown class is "not
// supported" whatever the conversion says.
TEST_F(ThreadPriority, FailureStatusesMapThroughTheirWin32Errors) {
  const struct {
    NTSTATUS status;
    qor::result_t result;
  } cases[] = {
      {STATUS_INVALID_INFO_CLASS, not_supported},
      {STATUS_INVALID_PARAMETER, qor::make_result(0x80000046)},
      {STATUS_INFO_LENGTH_MISMATCH, qor::make_result(0x8000005C)},
      {STATUS_INVALID_HANDLE, qor::make_result(0x80010101)},
      {STATUS_PRIVILEGE_NOT_HELD, qor::make_result(0x80070522)},
      {static_cast<NTSTATUS>(0xC0000999), qor::make_result(0x8007013D)},  // no Win32 error of its own
  };
  // The forced status applies to both set and query, so each row checks both paths, and the next
  // row replaces the status.
  for (const auto& c : cases) {
    hostenv::win32::fail_thread_information(c.status);
    uint32_t value = 0;
    EXPECT_EQ(sys::SetThreadInformation(1, GetCurrentThread(), sys::thread_page_priority), c.result) << std::hex << c.status;
    EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), sys::thread_page_priority, &value), c.result)
        << std::hex << c.status;
  }
}

TEST_F(ThreadPriority, UnknownClassesAndValuesAreRefused) {
  uint32_t value = 0;
  // An unknown class, page priority 8, a null thread handle and a null output pointer are each
  // refused with their own result.
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), 99, &value), not_supported);
  EXPECT_EQ(sys::SetThreadInformation(8, GetCurrentThread(), sys::thread_page_priority), qor::make_result(0x80000046));
  EXPECT_EQ(sys::QueryThreadInformation(nullptr, sys::thread_page_priority, &value), qor::make_result(0x80010101));
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), sys::thread_page_priority, nullptr),
            qor::make_result(0x80000046));
}

TEST_F(ThreadPriority, EntryPointsAreBoundFromNtdll) {
  // These are the pointers the helpers use when no set is passed, and all three are expected to be
  // bound.
  const sys::optional_entry_points_t& bound = sys::optional_entry_points();
  EXPECT_NE(bound.NtQueryInformationThread, nullptr);
  EXPECT_NE(bound.NtSetInformationThread, nullptr);
  EXPECT_NE(bound.RtlNtStatusToDosError, nullptr);
}

// A system without the entry points: the helpers answer "not supported", and a failure status
// that cannot be converted answers "Unspecified error".
TEST_F(ThreadPriority, MissingEntryPoints) {
  // With all entry points null, both calls answer not_supported and value keeps 99.
  const sys::optional_entry_points_t none{};
  uint32_t value = 99;
  EXPECT_EQ(sys::SetThreadInformation(1, GetCurrentThread(), sys::thread_page_priority, none), not_supported);
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), sys::thread_page_priority, &value, none), not_supported);
  EXPECT_EQ(value, 99u);

  // Only the conversion is removed here. A refused set (value 8) then has no Win32 error to map
  // through and answers unspecified_error, an unknown class still answers not_supported, and a
  // valid set still succeeds.
  sys::optional_entry_points_t without_conversion = sys::optional_entry_points();
  without_conversion.RtlNtStatusToDosError = nullptr;
  EXPECT_EQ(sys::SetThreadInformation(8, GetCurrentThread(), sys::thread_page_priority, without_conversion),
            unspecified_error);
  EXPECT_EQ(sys::QueryThreadInformation(GetCurrentThread(), 99, &value, without_conversion), not_supported);
  EXPECT_EQ(sys::SetThreadInformation(3, GetCurrentThread(), sys::thread_page_priority, without_conversion), 0);
}

}  // namespace
