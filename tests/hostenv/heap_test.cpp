#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "hostenv/win32_controls.h"

namespace {

using namespace hostenv::win32;

TEST(ProcessHeap, CountsLiveBlocks) {
  const auto before = heap_live_blocks();
  void* a = HeapAlloc(GetProcessHeap(), 0, 16);
  void* b = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(heap_live_blocks(), before + 2);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, a));
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, b));
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
  EXPECT_EQ(heap_live_blocks(), before);
}

TEST(ProcessHeap, FailsTheNthAllocationOnce) {
  heap_fail_nth_allocation(2);
  void* first = HeapAlloc(GetProcessHeap(), 0, 8);
  SetLastError(0);
  void* second = HeapAlloc(GetProcessHeap(), 0, 8);
  void* third = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_NE(third, nullptr);
  HeapFree(GetProcessHeap(), 0, first);
  HeapFree(GetProcessHeap(), 0, third);
}

TEST(ProcessHeap, FailsEveryAllocationFromTheNthUntilDisarmed) {
  heap_fail_from_allocation(1);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
  heap_fail_from_allocation(0);
  void* block = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_NE(block, nullptr);
  HeapFree(GetProcessHeap(), 0, block);
}

TEST(ProcessHeap, CountsAllocationCallsFailedOnesIncluded) {
  const uint64_t before = heap_allocations();
  void* block = HeapAlloc(GetProcessHeap(), 0, 8);
  ASSERT_NE(block, nullptr);
  heap_fail_nth_allocation(1);
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, block, 64), nullptr);
  void* const grown = HeapReAlloc(GetProcessHeap(), 0, block, 64);
  ASSERT_NE(grown, nullptr);
  HeapFree(GetProcessHeap(), 0, grown);
  EXPECT_EQ(heap_allocations(), before + 3) << "frees are no allocations";
}

// Each thread counts on its own; the counts add up across threads, and those of a thread
// that has ended stay counted.
TEST(ProcessHeap, CountsAddUpAcrossThreadsAndOutliveThem) {
  const auto live_before = heap_live_blocks();
  const auto calls_before = heap_allocations();
  void* from_thread = nullptr;
  std::thread([&] {
    from_thread = HeapAlloc(GetProcessHeap(), 0, 24);
    void* const freed_here = HeapAlloc(GetProcessHeap(), 0, 24);
    HeapFree(GetProcessHeap(), 0, freed_here);
  }).join();
  ASSERT_NE(from_thread, nullptr);
  EXPECT_EQ(heap_live_blocks(), live_before + 1);
  EXPECT_EQ(heap_allocations(), calls_before + 2);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, from_thread));
  EXPECT_EQ(heap_live_blocks(), live_before);
}

// The countdown is the process's: a failure armed on one thread hits the nth call whichever
// thread makes it, then the heap serves again.
TEST(ProcessHeap, ArmedFailureHitsTheNthCallOfAnyThread) {
  heap_fail_nth_allocation(2);
  void* first = HeapAlloc(GetProcessHeap(), 0, 8);
  void* second = &second;
  std::thread([&] { second = HeapAlloc(GetProcessHeap(), 0, 8); }).join();
  void* third = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  HeapFree(GetProcessHeap(), 0, first);
  HeapFree(GetProcessHeap(), 0, third);
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
