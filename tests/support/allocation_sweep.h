#pragma once

// Out-of-memory sweeps. An operation runs once with nothing failing, which counts the
// allocations it makes from the process heap and from the host's allocator; then it runs once
// more per counted allocation, from a fresh state, with exactly that allocation failing, and
// the test judges each outcome. Stopping at the first run that succeeds would miss every
// point after a failure that the operation absorbs and survives.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"

namespace allocation_sweep {

enum class Source { heap, host_allocator };

// One failing run: the allocation that failed (1 = the run's first of that source), how many
// of that source the good run made, and the blocks of each source that the run left
// allocated (state the operation keeps counts here as well as leaks).
struct Point {
  Source source = Source::heap;
  uint64_t index = 0;
  uint64_t count = 0;
  int64_t heap_blocks_left = 0;
  int64_t allocator_blocks_left = 0;

  bool leaves_no_block() const { return heap_blocks_left == 0 && allocator_blocks_left == 0; }
};

inline std::ostream& operator<<(std::ostream& out, const Point& point) {
  return out << (point.source == Source::heap ? "heap" : "host allocator") << " allocation " << point.index
             << " of " << point.count;
}

inline std::string Describe(const Point& point) { return (testing::Message() << point).GetString(); }

// The good run: its outcome and the allocations it made of each source.
template <typename Outcome>
struct GoodRun {
  Outcome outcome;
  uint64_t heap_allocations = 0;
  uint64_t allocator_allocations = 0;
};

// Sweeps `run` (returning the outcome the test judges; catch what it throws inside it) over
// every allocation point of the process heap and, when `allocator` is given, of the host's
// allocator. `fresh` restores the starting state before every run. `inspect(point, outcome)`
// judges each failing run, inside a trace that names the point. A warm-up run first lets
// lazily built caches of the code under test take their blocks outside the counted run, so
// that every counted point is one that each later run reaches; a point that a run does not
// reach is a failure of the sweep itself.
template <typename Fresh, typename Run, typename Inspect>
auto FailEachAllocation(qorhost::CountingAllocator* allocator, Fresh&& fresh, Run&& run, Inspect&& inspect)
    -> GoodRun<std::invoke_result_t<Run&>> {
  static_assert(!std::is_void_v<std::invoke_result_t<Run&>>, "the run answers the outcome the test judges");
  const auto allocations = [allocator] { return allocator ? allocator->allocations() : 0; };
  const auto live_blocks = [allocator] { return allocator ? allocator->live_blocks() : 0; };
  const auto arm = [allocator](Source source, uint64_t n) {
    if (source == Source::heap) {
      hostenv::win32::heap_fail_nth_allocation(n);
    } else if (allocator != nullptr) {
      allocator->fail_nth_alloc(n);
    }
  };

  fresh();
  run();
  fresh();
  const uint64_t heap_before = hostenv::win32::heap_allocations();
  const uint64_t allocator_before = allocations();
  GoodRun<std::invoke_result_t<Run&>> good{run(), 0, 0};
  good.heap_allocations = hostenv::win32::heap_allocations() - heap_before;
  good.allocator_allocations = allocations() - allocator_before;

  for (const Source source : {Source::heap, Source::host_allocator}) {
    const uint64_t count = source == Source::heap ? good.heap_allocations : good.allocator_allocations;
    for (uint64_t n = 1; n <= count; ++n) {
      fresh();
      Point point{source, n, count, 0, 0};
      SCOPED_TRACE(Describe(point));
      const int64_t heap_blocks = hostenv::win32::heap_live_blocks();
      const int64_t allocator_blocks = live_blocks();
      const uint64_t reached_before =
          source == Source::heap ? hostenv::win32::heap_allocations() : allocations();
      arm(source, n);
      auto outcome = run();
      arm(source, 0);
      const uint64_t reached =
          (source == Source::heap ? hostenv::win32::heap_allocations() : allocations()) - reached_before;
      EXPECT_GE(reached, n) << "the run no longer reaches this allocation";
      point.heap_blocks_left = hostenv::win32::heap_live_blocks() - heap_blocks;
      point.allocator_blocks_left = live_blocks() - allocator_blocks;
      inspect(static_cast<const Point&>(point), outcome);
    }
  }
  fresh();
  return good;
}

}  // namespace allocation_sweep
