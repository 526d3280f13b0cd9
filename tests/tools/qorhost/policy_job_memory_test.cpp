#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

#include "failure_reason.h"
#include "policy_job_host.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qorhost/meta_info_provider.h"
#include "qorhost/module_loader.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The example policy's values.
constexpr char policy[] = R"({
  "enabled": {"QXPOLV_Val": true, "QXPOLV_Mnd": true, "QXPOLV_ValLck": true},
  "heuristicEnabled": {"QXPOLV_Val": true, "QXPOLV_Mnd": true, "QXPOLV_ValLck": false},
  "blockNetworkAccess": {"QXPOLV_Val": true, "QXPOLV_Mnd": false, "QXPOLV_ValLck": true},
  "blockNetworkAccessPeriod": {"QXPOLV_Val": 5, "QXPOLV_Mnd": false, "QXPOLV_ValLck": true}
})";

// The host's allocator failing each of the job's requests in turn, until a job makes no more:
// whichever fails, the job blames no policy for it, and holds the allocator no longer than it
// runs, also when it ends by exception.
TEST_F(PolicyJobHost, JobWithoutMemoryOfTheHostsAllocatorBlamesNoPolicyAndKeepsNoReference) {
  const uint32_t references = allocator().references();
  bool reached = true;
  for (uint64_t request = 1; reached; ++request) {
    SCOPED_TRACE("the allocator's request " + std::to_string(request) + " of the job failed");
    const uint64_t before = allocator().allocations();
    allocator().fail_nth_alloc(request);
    std::string line;
    try {
      line = ClosingLineOfJob(policy);
    } catch (const std::exception& e) {
      line = "ended by exception: " + FailureReason(e);
    }
    allocator().fail_nth_alloc(0);
    reached = allocator().allocations() - before >= request;
    EXPECT_EQ(allocator().references(), references) << line;
    EXPECT_THAT(line, Not(HasSubstr("refused by the settings layer")));
    EXPECT_THAT(line, Not(HasSubstr("is no policy of the kind")));
  }
}

// Memory that runs out as the job lends setmorph's facade to the settings levels ends the job
// by exception, and the facade goes with the job: none of setmorph's objects is left.
TEST_F(PolicyJobHost, JobThatCannotLendTheFacadeLetsItGo) {
  // Kept loaded past the job, to be asked.
  const qorhost::Module setmorph(std::filesystem::path(QOR_MODULE_DIR) / "setmorph.so");
  locator().fail_next_provide();
  EXPECT_THROW(ClosingLineOfJob(policy), std::bad_alloc);
  EXPECT_EQ(setmorph.can_unload(), qor::results::ok) << "an object of setmorph outlived the job";
}

// A look-up of the host's services that answers out of memory (as the locator does when it
// cannot count the request) ends the job with that answer: no schema is blamed for it, and no
// allocator of the process heap takes the place of the host's.
TEST_F(PolicyJobHost, LookUpWithoutMemoryEndsTheJobWithItsAnswer) {
  struct Case {
    uint32_t iid;
    const char* step;
  };
  for (const Case& c : {Case{qor::IMetaInfoProvider::iid, "the host's look-up of the metainfo provider answers"},
                        Case{qor::IAllocator::iid, "the host's look-up of the allocator answers"}}) {
    SCOPED_TRACE(c.step);
    const qorhost::ServiceLocator::Saved saved = locator().save(c.iid);
    locator().fail(c.iid, qor::results::out_of_memory);
    const std::string line = ClosingLineOfJob(policy);
    locator().restore(c.iid, saved);
    EXPECT_THAT(line, HasSubstr(std::string(c.step) + " 0x80000041"));
    EXPECT_THAT(line, HasSubstr("nothing applied"));
  }
}

// The schema's look-up of the policy's kind that answers out of memory ends the job with that
// answer, not with the locator's that served the provider.
TEST_F(PolicyJobHost, DescriptorLookUpWithoutMemoryEndsTheJobWithItsAnswer) {
  const qorhost::ServiceLocator::Saved saved = locator().save(qor::IMetaInfoProvider::iid);
  const auto provider = qorhost::Ref<qorhost::MetaInfoProvider>::make();
  provider->fail(qor::results::out_of_memory);
  locator().remove(qor::IMetaInfoProvider::iid);
  locator().provide(qor::IMetaInfoProvider::iid, provider.get());
  const std::string line = ClosingLineOfJob(policy);
  locator().restore(qor::IMetaInfoProvider::iid, saved);
  EXPECT_EQ(line,
            "qorhost: the schema describes no policy of the kind: FindDescriptor answers 0x80000041 (Out of memory); "
            "nothing applied\n");
}

}  // namespace
