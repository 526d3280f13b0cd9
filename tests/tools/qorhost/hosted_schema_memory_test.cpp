#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "hosted_schema.h"
#include "module_object.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/ref_counted.h"
#include "qorhost/service_locator.h"
#include "single_allocation_failure.h"

namespace {

constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

// A locator as the program's is when the schema is served: with the host's allocator.
qorhost::Ref<qorhost::ServiceLocator> Locator() {
  auto locator = qorhost::Ref<qorhost::ServiceLocator>::make();
  locator->provide(qor::IAllocator::iid, qorhost::Ref<qorhost::CountingAllocator>::make().get());
  return locator;
}

// The ids of the schema's statistics and task tables, as the module lists them.
std::vector<uint32_t> TableIds() {
  const qorhost::Module module(std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so");
  const auto locator = Locator();
  std::vector<uint32_t> ids;
  for (const uint32_t clsid : {0xe3b6a52eu, 0x7bcd1f8du}) {
    qor::result_t created = qor::results::ok;
    const qorhost::Ref<qor::IMetaInfoEnumerator> table(static_cast<qor::IMetaInfoEnumerator*>(
        CreateObject(module, locator.get(), clsid, qor::IMetaInfoEnumerator::iid, created)));
    EXPECT_EQ(created, qor::results::ok);
    if (!table) continue;
    qor::types::vector_t<uint32_t> listed;
    EXPECT_EQ(table->EnumSerIds(&listed), qor::results::ok);
    ids.insert(ids.end(), listed.begin(), listed.end());
  }
  return ids;
}

// The ids that the host's provider does not describe.
unsigned Undescribed(qorhost::ServiceLocator& locator, const std::vector<uint32_t>& ids) {
  qor::IMetaInfoProvider* provider = nullptr;
  if (qor::failed(locator.GetInterface(qor::IMetaInfoProvider::iid, 0, reinterpret_cast<void**>(&provider))))
    return static_cast<unsigned>(ids.size());
  unsigned missing = 0;
  for (const uint32_t id : ids) {
    const qor::StructDescriptor* descriptor = nullptr;
    if (qor::failed(provider->FindDescriptor(id, &descriptor)) || descriptor == nullptr) ++missing;
  }
  provider->Release();
  return missing;
}

// The schema served with each allocation of its set-up failing in turn, until a set-up needs
// no more: it is served whole (each structure of the statistics and task tables found through
// the host's provider), or its set-up answers out of memory, or the loader refuses the module,
// or the set-up ends by std::bad_alloc. A table that memory did not let the module list is
// never taken for a whole schema.
TEST(HostedSchemaWithOneFailedAllocation, IsServedWholeOrAnswersOutOfMemory) {
  const std::vector<uint32_t> ids = TableIds();
  ASSERT_FALSE(ids.empty());
  bool completed = false;
  unsigned memoryAnswers = 0;
  for (uint64_t point = 1; !completed && point < 20000; ++point) {
    SCOPED_TRACE("allocation " + std::to_string(point) + " failed");
    const auto locator = Locator();
    test_support::FailAllocation(point);
    try {
      const HostedSchema schema(QOR_MODULE_DIR, *locator);
      completed = !test_support::AllocationFailed();
      test_support::FailAllocation(0);
      if (qor::succeeded(schema.served())) {
        EXPECT_EQ(Undescribed(*locator, ids), 0u);
      } else {
        EXPECT_EQ(schema.served(), out_of_memory);
        ++memoryAnswers;
      }
    } catch (const qorhost::ModuleLoadError&) {
      test_support::FailAllocation(0);
    } catch (const std::bad_alloc&) {
      test_support::FailAllocation(0);
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(memoryAnswers, 0u);
}

}  // namespace
