#pragma once

// A host over the whole schema and a root of the older framework, for the statistics
// conversion: product records by structure id, compatibility structures held as the host
// hands them over, and their JSON to compare whole structures.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "allocation_sweep.h"
#include "catalogue_host.h"
#include "components/compatibility_layer/tollen/catalogue.h"
#include "converters/statistics/statistics_conversion.h"
#include "helpers/settings_trace_dump.h"
#include "hostenv/win32_controls.h"
#include "product_test_structures.h"
#include "qor/meta/settings_helper.h"
#include "schema/structures.h"

namespace Statistics = dremo_settings_compatibility::orvo::Statistics;

// 1970-01-01 in ticks since 1601, and one second.
inline constexpr int64_t unix_epoch_ticks = 116444736000000000;
inline constexpr int64_t second = 10'000'000;

class StatisticsTest : public ProductStructuresTest {
 protected:
  ~StatisticsTest() override { EXPECT_EQ(host_.allocator->live_blocks(), 0); }

  // A new product record of the id, made as the task manager makes it.
  cSerObjPtr<> Record(uint32_t productId) {
    cSerObjPtr<> record;
    EXPECT_EQ(record.create(productId), 0) << std::hex << productId;
    return record;
  }

  qor::anydescrptr_holder_t Forward(const cTaskStatistics& statistics) {
    return dremo_settings_compatibility::orvo::statistics::Convert(host_.services(), statistics);
  }
  void Back(const qor::anydescrptr_holder_t& statistics, cTaskStatistics& out) {
    dremo_settings_compatibility::orvo::statistics::Convert(host_.services(), statistics, out);
  }

  // A default structure of the id, as the host would send it.
  qor::anydescrptr_holder_t HoldDefault(uint32_t serId) {
    return compatibility_layer::CreateSettingsObject(host_.services(), serId);
  }
  template <typename T>
  qor::anydescrptr_holder_t Hold(const T& structure) {
    qor::anydescrptr_holder_t held = HoldDefault(schema::struct_traits<T>::ser_id);
    *static_cast<T*>(held.object()) = structure;
    return held;
  }
  template <typename T>
  static const T& Held(const qor::anydescrptr_holder_t& statistics) {
    EXPECT_EQ(statistics.get_anyptr().serId, schema::struct_traits<T>::ser_id);
    return *static_cast<const T*>(statistics.object());
  }

  std::string Json(const qor::anydescrptr_holder_t& statistics) {
    const qor::string8_t json = dremo_settings_compatibility::SettingsToJsonForTrace(host_.services(), statistics);
    return std::string(json.data(), json.size());
  }

  CatalogueHost host_{locator_, provider_};
};

// Fails each allocation in turn that a good run of `run` makes from the process heap (which
// the older framework's heap and the framework's strings use) and from the host's allocator,
// every run starting from the state `fresh` builds. A failed run must end in std::bad_alloc,
// leave no block behind and `unchanged` true; a run that absorbs its failure must leave
// `applied` true. Answers the number of failed runs, of the heap and of the host's allocator.
struct FailedRuns {
  uint64_t heap = 0;
  uint64_t allocator = 0;
};
template <typename Fresh, typename Run, typename Unchanged, typename Applied>
inline FailedRuns FailEachAllocationInTurn(qorhost::CountingAllocator& allocator, Fresh&& fresh, Run&& run,
                                           Unchanged&& unchanged, Applied&& applied) {
  FailedRuns runs;
  const auto completes = [&] {
    try {
      run();
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
  const auto good = allocation_sweep::FailEachAllocation(
      &allocator, fresh, completes, [&](const allocation_sweep::Point& point, bool completed) {
        if (completed) {
          EXPECT_TRUE(applied());
          return;
        }
        ++(point.source == allocation_sweep::Source::heap ? runs.heap : runs.allocator);
        EXPECT_TRUE(point.leaves_no_block());
        EXPECT_TRUE(unchanged());
      });
  EXPECT_TRUE(good.outcome);
  return runs;
}

// A read changes nothing it is given: each of its runs starts alike, and only the exception
// and the blocks count.
template <typename Run>
inline FailedRuns FailEachAllocationOfARead(qorhost::CountingAllocator& allocator, Run&& run) {
  return FailEachAllocationInTurn(allocator, [] {}, run, [] { return true; }, [] { return true; });
}

// A reading allocates its structure from the host's allocator and its texts and lists from the heap.
inline void ExpectReadFailures(const FailedRuns& runs) {
  EXPECT_GT(runs.heap, 0u);
  EXPECT_GT(runs.allocator, 0u);
}

inline std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
inline std::u16string Text(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
