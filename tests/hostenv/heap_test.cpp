#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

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

// The peak is of the bytes that blocks hold, counted from the start of the measure: a block
// that was live before lowers the count when freed, and one resized counts its old and new
// bytes together meanwhile.
TEST(ProcessHeap, MeasuresThePeakOfLiveBytes) {
  const HANDLE heap = GetProcessHeap();
  void* const older = HeapAlloc(heap, 0, 4000);
  heap_start_measuring_bytes();
  void* const first = HeapAlloc(heap, 0, 1000);
  void* const second = HeapAlloc(heap, 0, 3000);
  HeapFree(heap, 0, first);
  HeapFree(heap, 0, older);
  void* const third = HeapAlloc(heap, 0, 2500);
  // The C heap may round a block up by a few bytes.
  const int64_t peak = heap_stop_measuring_bytes();
  EXPECT_GE(peak, 1000 + 3000);
  EXPECT_LT(peak, 1000 + 3000 + 100);

  heap_start_measuring_bytes();
  void* const grown = HeapReAlloc(heap, 0, second, 6000);
  ASSERT_NE(grown, nullptr);
  HeapFree(heap, 0, grown);
  const int64_t while_resized = heap_stop_measuring_bytes();
  EXPECT_GE(while_resized, 6000);
  EXPECT_LT(while_resized, 6000 + 100);

  void* const unmeasured = HeapAlloc(heap, 0, 2000);
  HeapFree(heap, 0, unmeasured);
  heap_start_measuring_bytes();
  HeapFree(heap, 0, third);
  EXPECT_EQ(heap_stop_measuring_bytes(), 0);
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

// Blocks of every size, the small ones freed and asked for again: a block handed out anew
// holds what was asked for, zeroed on request even when the heap had it before, and keeps
// its text when it grows or shrinks.
TEST(ProcessHeap, BlocksAskedForAgainAreWholeAndZeroedOnRequest) {
  const HANDLE heap = GetProcessHeap();
  const auto live_before = heap_live_blocks();
  for (const SIZE_T bytes : {SIZE_T{0}, SIZE_T{1}, SIZE_T{15}, SIZE_T{16}, SIZE_T{17}, SIZE_T{48}, SIZE_T{511},
                             SIZE_T{512}, SIZE_T{513}, SIZE_T{4096}}) {
    SCOPED_TRACE(bytes);
    const SIZE_T used = bytes ? bytes : 1;
    void* const dirty = HeapAlloc(heap, 0, bytes);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, used);
    ASSERT_TRUE(HeapFree(heap, 0, dirty));

    auto* const zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + used), std::vector<unsigned char>(used, 0));

    // Two live blocks of one size never overlap.
    auto* const other = static_cast<unsigned char*>(HeapAlloc(heap, 0, bytes));
    ASSERT_NE(other, nullptr);
    std::memset(other, 0x5A, used);
    EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + used), std::vector<unsigned char>(used, 0));

    std::memset(zeroed, 0x3C, used);
    auto* const grown = static_cast<unsigned char*>(HeapReAlloc(heap, 0, zeroed, used + 600));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(grown, grown + used), std::vector<unsigned char>(used, 0x3C));
    grown[used + 599] = 1;
    auto* const shrunk = static_cast<unsigned char*>(HeapReAlloc(heap, 0, grown, 1));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk[0], 0x3C);
    EXPECT_TRUE(HeapFree(heap, 0, shrunk));
    EXPECT_TRUE(HeapFree(heap, 0, other));
  }
  EXPECT_EQ(heap_live_blocks(), live_before);
}

// More blocks than the heap may keep, made on one thread and freed on another that then
// ends; the heap serves the next thread as well, and every count stays right.
TEST(ProcessHeap, BlocksFreedOnAnotherThreadAndAtThreadEnd) {
  const HANDLE heap = GetProcessHeap();
  const auto live_before = heap_live_blocks();
  std::vector<void*> blocks(200);
  std::thread([&] {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = HeapAlloc(heap, 0, 8 + i % 64);
  }).join();
  EXPECT_EQ(heap_live_blocks(), live_before + int64_t(blocks.size()));
  std::thread([&] {
    for (void* block : blocks) EXPECT_TRUE(HeapFree(heap, 0, block));
    void* const again = HeapAlloc(heap, HEAP_ZERO_MEMORY, 40);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(again)[39], 0);
    EXPECT_TRUE(HeapFree(heap, 0, again));
  }).join();
  EXPECT_EQ(heap_live_blocks(), live_before);
  std::thread([&] {
    for (void*& block : blocks) block = HeapAlloc(heap, 0, 24);
    for (void* block : blocks) EXPECT_TRUE(HeapFree(heap, 0, block));
  }).join();
  EXPECT_EQ(heap_live_blocks(), live_before);
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
