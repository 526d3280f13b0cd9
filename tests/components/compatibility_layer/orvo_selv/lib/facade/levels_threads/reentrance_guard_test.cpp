/*
 * Checks that FindLevelByComparison refuses a comparison restarted on the same thread while the
 * first is still running. It also checks that another thread can compare at that same moment, and
 * that the guard is released and traced afterwards.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "catalogue_host.h"
#include "schema/structures.h"
#include "settings_level_detection.h"

namespace {

using compatibility_layer::FindLevelByComparison;

// While one thread compares, a comparison it reaches again answers 3 at once; another thread
// compares normally meanwhile.
TEST(ReentranceGuard, ANestedComparisonAnswersThreeWhileAnotherThreadCompares) {
  CatalogueHost host;
  const qor::StructDescriptor* descriptor = nullptr;
  ASSERT_EQ(host.provider->FindDescriptor(schema::ser_id_v<dremo_settings_compatibility::orvo::AMSI::Settings>,
                                          &descriptor),
            0);
  qor::any_struct_t settings;
  settings.emplace(descriptor, host.allocator.get());
  // Every level yields the very settings being compared, so an unhindered comparison matches at
  // level 0.
  const auto same = [&](uint32_t) { return settings; };

  // Both start at a value unlike 0 or 3, so a call that never ran cannot pass either expectation.
  uint32_t nested = 0xffffffff;
  uint32_t other = 0xffffffff;
  const auto outer = [&](uint32_t level) {
    if (level == 0) {
      nested = FindLevelByComparison(host.services(), settings, same);
      // get() blocks inside the outer callback, so the other thread compares while this thread's
      // comparison is still open.
      other = std::async(std::launch::async, [&] { return FindLevelByComparison(host.services(), settings, same); })
                  .get();
    }
    return settings;
  };
  EXPECT_EQ(FindLevelByComparison(host.services(), settings, outer), 0u);
  EXPECT_EQ(nested, 3u) << "the same thread is already comparing";
  EXPECT_EQ(other, 0u) << "another thread is not held back";
  EXPECT_EQ(FindLevelByComparison(host.services(), settings, same), 0u) << "the guard is free again";
  const auto traced = host.tracer->texts(800);
  EXPECT_NE(std::find(traced.begin(), traced.end(), "compatibility_layer::GetLevelBySettings Reentrance guard"),
            traced.end());
}

}  // namespace
