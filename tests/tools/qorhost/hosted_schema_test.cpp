#include <gtest/gtest.h>

#include "hosted_schema.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"

namespace {

// A schema module whose factories answer success and no object has served no table: the
// step fails as unexpected, so that the run's line names the module's broken answer rather
// than a descriptor that the job misses later.
TEST(HostedSchema, FactoryThatAnswersSuccessWithoutAnObjectFailsTheStep) {
  const auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  const HostedSchema schema(OBJECTLESS_SCHEMA_DIR, *locator);
  EXPECT_EQ(schema.served(), qor::results::unexpected);
}

}  // namespace
