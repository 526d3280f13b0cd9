#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "hosted_schema.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "single_allocation_failure.h"

namespace {

// The schema served with each allocation of its serving failed in turn, until serving needs no
// more: a serving that fails, by exception or incomplete, leaves none of the module's objects.
// The module stays loaded for the test, so that only the serving allocates and its objects
// can be counted.
TEST(HostedSchemaWithOneFailedAllocation, LeavesNoObjectOfTheModule) {
  const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so");
  const auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  // Once without failure, for what the first serving of a thread sets up for good.
  { const HostedSchema first(QOR_MODULE_DIR, *locator); }
  bool failed = true;
  unsigned thrown = 0;
  for (uint64_t point = 1; failed; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " of the serving failed");
    test_support::FailAllocation(point);
    try {
      const HostedSchema schema(QOR_MODULE_DIR, *locator);
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    failed = test_support::AllocationFailed();
    test_support::FailAllocation(0);
    EXPECT_EQ(module.can_unload(), qor::results::ok) << "an object of the module outlived its serving";
  }
  EXPECT_GT(thrown, 0u);
}

}  // namespace
