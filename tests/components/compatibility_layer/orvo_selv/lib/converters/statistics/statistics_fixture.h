#pragma once

// A host over the whole schema and a root of the older framework, for the statistics
// conversion: product records by structure id, compatibility structures held as the host
// hands them over, and their JSON to compare whole structures.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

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

// Fails the nth allocation of the process heap (which the older framework's heap and the
// framework's strings use) or of the host's allocator, for n = 1, 2, ... until a run
// succeeds; every failed run must end in std::bad_alloc and leave `unchanged` true. Answers
// the number of failed runs, of the heap and of the host's allocator.
struct FailedRuns {
  uint64_t heap = 0;
  uint64_t allocator = 0;
};
template <typename Run, typename Unchanged>
inline FailedRuns FailEachAllocationInTurn(qorhost::CountingAllocator& allocator, Run&& run, Unchanged&& unchanged) {
  FailedRuns runs;
  for (const bool heap : {true, false}) {
    for (uint64_t n = 1; n < 2000; ++n) {
      const int64_t heap_blocks = hostenv::win32::heap_live_blocks();
      const int64_t allocator_blocks = allocator.live_blocks();
      if (heap) {
        hostenv::win32::heap_fail_nth_allocation(n);
      } else {
        allocator.fail_nth_alloc(n);
      }
      bool failed = false;
      try {
        run();
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      hostenv::win32::heap_fail_nth_allocation(0);
      allocator.fail_nth_alloc(0);
      if (!failed) break;
      ++(heap ? runs.heap : runs.allocator);
      EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks) << (heap ? "heap " : "allocator ") << n;
      EXPECT_EQ(allocator.live_blocks(), allocator_blocks) << (heap ? "heap " : "allocator ") << n;
      EXPECT_TRUE(unchanged()) << (heap ? "heap " : "allocator ") << n;
    }
  }
  return runs;
}

// A reading allocates its structure from the host's allocator and its texts and lists from the heap.
inline void ExpectReadFailures(const FailedRuns& runs) {
  EXPECT_GT(runs.heap, 0u);
  EXPECT_GT(runs.allocator, 0u);
}

inline std::u16string Text(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
inline std::u16string Text(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
