// The metainfo providers as the host reaches them: through the loaded module's factories.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/interfaces/meta_info.h"
#include "qor/interfaces/object_factory.h"
#include "qor/types/vector.h"
#include "qorhost/allocator.h"
#include "qorhost/module_loader.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using qorhost::Ref;

// The class ids through which the module hands out factories: the main table, statistics, the task
// table and a proxy/stub class.
constexpr uint32_t main_class = 0x69fdebc9;
constexpr uint32_t statistics_class = 0xe3b6a52e;
constexpr uint32_t task_class = 0x7bcd1f8d;
constexpr uint32_t proxy_stub_class = 0x03d885ad;

// Result codes the providers return, named after how these tests use them.
constexpr qor::result_t not_found = qor::make_result(0x8000004C);
constexpr qor::result_t no_interface = qor::make_result(0x80000001);
constexpr qor::result_t not_implemented = qor::make_result(0x80000043);
constexpr qor::result_t out_of_memory = qor::make_result(0x80000041);

// The constructor connects the tracer and allocator to the locator before any factory runs.
// TearDown then checks that each test released every object and block it created.
class MetaInfoProviders : public ::testing::Test {
 protected:
  MetaInfoProviders() {
    locator_->provide(qor::ITracer::iid, tracer_.get());
    locator_->provide(qor::IAllocator::iid, allocator_.get());
  }
  // Heap snapshot taken after the fixture's members exist, so TearDown compares only what the test
  // itself did.
  void SetUp() override { heap_before_ = hostenv::win32::heap_live_blocks(); }
  void TearDown() override {
    EXPECT_EQ(module_.can_unload(), 0) << "every factory and provider is gone";
    EXPECT_EQ(allocator_->live_blocks(), 0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  qor::IObjectFactory* factory(uint32_t clsid) {
    qor::IObjectFactory* f = nullptr;
    EXPECT_EQ(module_.get_object_factory(locator_.get(), clsid, &f), 0);
    return f;
  }

  // A provider of the class, queried for interface I; the factory is released again.
  template <typename I>
  I* create(uint32_t clsid) {
    qor::IObjectFactory* const f = factory(clsid);
    void* object = nullptr;
    EXPECT_EQ(f->CreateInstance(locator_.get(), I::iid, &object), 0);
    f->Release();
    return static_cast<I*>(object);
  }

  // Copies the ids out of the qor vector, so the enumerator can be released before the result is
  // used.
  std::vector<uint32_t> enumerate(uint32_t clsid) {
    auto* const enumerator = create<qor::IMetaInfoEnumerator>(clsid);
    qor::types::vector_t<uint32_t> ids;
    EXPECT_EQ(enumerator->EnumSerIds(&ids), 0);
    enumerator->Release();
    return std::vector<uint32_t>(ids.begin(), ids.end());
  }

  qorhost::Module module_{std::filesystem::path(QOR_MODULE_DIR) / "setmorph_schema.so"};
  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
  Ref<qorhost::CountingAllocator> allocator_ = Ref<qorhost::CountingAllocator>::make();
  int64_t heap_before_ = 0;
};

// For each case, a miss must leave the out pointer at the untouched sentinel. The enumerator
// interface of the same object must return the same descriptor.
TEST_F(MetaInfoProviders, FindTheDescriptorsOfTheirOwnTable) {
  const struct {
    uint32_t clsid;
    uint32_t serId;
    bool found;
  } cases[] = {
      {main_class, 0xa0fc73cf, true},   // PolicyValue<bool_t>, in many rows
      {main_class, 0x32189f19, true},   // IpAddress
      {main_class, 0x42d08603, false},  // ProfileInfo belongs to the task table
      {task_class, 0x42d08603, true},
      {task_class, 0x4ab9be17, true},   // the task envelope
      {task_class, 0xa0fc73cf, false},
      {statistics_class, 0x42d08603, false},
      {main_class, 0xfc5597a2, false},  // reachable only through a field
      {task_class, 0xfc5597a2, false},
      {statistics_class, 0xfc5597a2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.clsid) + " " + std::to_string(c.serId));
    auto* const provider = create<qor::IMetaInfoProvider>(c.clsid);
    ASSERT_NE(provider, nullptr);
    const qor::StructDescriptor untouched{};
    const qor::StructDescriptor* descriptor = &untouched;
    EXPECT_EQ(provider->FindDescriptor(c.serId, &descriptor), c.found ? 0 : not_found);
    if (c.found) {
      ASSERT_NE(descriptor, &untouched);
      EXPECT_EQ(descriptor->serId, c.serId);
    } else {
      EXPECT_EQ(descriptor, &untouched);
    }
    const qor::StructDescriptor* through_enumerator = &untouched;
    void* enumerator = nullptr;
    ASSERT_EQ(provider->QueryInterface(qor::IMetaInfoEnumerator::iid, &enumerator), 0);
    EXPECT_EQ(static_cast<qor::IMetaInfoEnumerator*>(enumerator)->FindDescriptor(c.serId, &through_enumerator),
              c.found ? 0 : not_found);
    EXPECT_EQ(through_enumerator, descriptor);
    static_cast<qor::IMetaInfoEnumerator*>(enumerator)->Release();
    // A count of 0 here means that the enumerator's reference has already been released and none
    // is left over.
    EXPECT_EQ(provider->Release(), 0u);
  }
}

TEST_F(MetaInfoProviders, EnumerateTheirTableInRowOrder) {
  // The first ten rows of the task table, in order; only this start is pinned, so rows added after
  // it do not break the test.
  const std::vector<uint32_t> task_start = {0x42d08603, 0xe89d6c5b, 0x26a8617b, 0x082a4191, 0xf5c40f29,
                                            0xa5876345, 0xd2ca5a14, 0x4ab9be17, 0x31e8c406, 0x432a947e};
  const auto task = enumerate(task_class);
  ASSERT_GE(task.size(), task_start.size());
  EXPECT_EQ(std::vector<uint32_t>(task.begin(), task.begin() + task_start.size()), task_start);

  const auto main = enumerate(main_class);
  ASSERT_GE(main.size(), 2u);
  // The main table begins with IpAddress and IpAddressWithMask.
  EXPECT_EQ(main[0], 0x32189f19u);
  EXPECT_EQ(main[1], 0xad17ab0cu);
  // Fewer unique ids than entries: a serId that stands in several rows is listed once for each
  // row.
  EXPECT_LT(std::set<uint32_t>(main.begin(), main.end()).size(), main.size()) << "repeated rows are listed";
}

TEST_F(MetaInfoProviders, EnumerationAppendsAfterWhatTheVectorHolds) {
  auto* const enumerator = create<qor::IMetaInfoEnumerator>(task_class);
  qor::types::vector_t<uint32_t> ids{7, 8};
  // 7 and 8 stay in front, and the table's first row lands at index 2.
  ASSERT_EQ(enumerator->EnumSerIds(&ids), 0);
  ASSERT_GT(ids.size(), 2u);
  EXPECT_EQ(ids[0], 7u);
  EXPECT_EQ(ids[1], 8u);
  EXPECT_EQ(ids[2], 0x42d08603u);
  // A null vector is rejected with an error, not a crash.
  EXPECT_EQ(enumerator->EnumSerIds(nullptr), qor::make_result(0x80000046));
  enumerator->Release();
}

TEST_F(MetaInfoProviders, EnumerationFailsCleanlyWhenTheVectorCannotGrow) {
  auto* const enumerator = create<qor::IMetaInfoEnumerator>(task_class);
  qor::types::vector_t<uint32_t> probe;
  ASSERT_EQ(enumerator->EnumSerIds(&probe), 0);
  // The task table's row count, taken from an unrestricted run.
  const uint32_t rows = probe.size();

  auto vector_allocator = Ref<qorhost::CountingAllocator>::make();
  {
    // Room for exactly the table's rows, three of them already taken: the growth for the
    // last rows fails, and the rows appended before stay.
    qor::types::vector_t<uint32_t> ids(qor::abi_v1_allocator(vector_allocator.get()), rows);
    ids.push_back(1);
    ids.push_back(2);
    ids.push_back(3);
    // Rows minus three ids fit into the space already reserved. The first growth after that fails,
    // so ids ends with exactly rows entries and the first task row at index 3.
    vector_allocator->fail_nth_alloc(1);
    EXPECT_EQ(enumerator->EnumSerIds(&ids), out_of_memory);
    EXPECT_EQ(ids.size(), rows);
    EXPECT_EQ(ids[3], 0x42d08603u);

    qor::types::vector_t<uint32_t> fresh(qor::abi_v1_allocator(vector_allocator.get()));
    // A vector with no storage has to allocate for its first id, so it stays empty.
    vector_allocator->fail_nth_alloc(1);
    EXPECT_EQ(enumerator->EnumSerIds(&fresh), out_of_memory);
    EXPECT_EQ(fresh.size(), 0u);
  }
  // Leaving the scope frees both vectors, so the vector allocator ends with no blocks.
  EXPECT_EQ(vector_allocator->live_blocks(), 0);
  enumerator->Release();
}

TEST_F(MetaInfoProviders, AnswerTheirInterfacesAndNoOther) {
  auto* const enumerator = create<qor::IMetaInfoEnumerator>(main_class);
  void* identity = nullptr;
  // Interface id 0 returns the object's identity pointer.
  ASSERT_EQ(enumerator->QueryInterface(0, &identity), 0);
  EXPECT_EQ(identity, enumerator);
  void* provider = nullptr;
  ASSERT_EQ(enumerator->QueryInterface(qor::IMetaInfoProvider::iid, &provider), 0);
  // The provider interface has a different address but reports the same identity.
  EXPECT_NE(provider, identity);
  void* back = nullptr;
  ASSERT_EQ(static_cast<qor::IMetaInfoProvider*>(provider)->QueryInterface(0, &back), 0);
  EXPECT_EQ(back, identity) << "both interfaces are one object";
  void* other = &back;
  // An unknown id fails and sets the out pointer to null, even though it started non-null.
  EXPECT_EQ(enumerator->QueryInterface(0x80077a33, &other), no_interface);
  EXPECT_EQ(other, nullptr);

  EXPECT_EQ(enumerator->Reserved5(), not_implemented);
  EXPECT_EQ(enumerator->Reserved6(), not_implemented);
  EXPECT_EQ(static_cast<qor::IMetaInfoProvider*>(provider)->Reserved4(), not_implemented);
  EXPECT_EQ(static_cast<qor::IMetaInfoProvider*>(provider)->Reserved5(), not_implemented);

  // Four references were taken: creation and three QueryInterface calls. After three releases, one
  // block is still live for the last reference.
  static_cast<qor::IObject*>(back)->Release();
  static_cast<qor::IObject*>(identity)->Release();
  enumerator->Release();
  EXPECT_EQ(allocator_->live_blocks(), 1);
  EXPECT_EQ(static_cast<qor::IMetaInfoProvider*>(provider)->Release(), 0u) << "the last reference frees it";
  EXPECT_EQ(allocator_->live_blocks(), 0);
}

// A provider keeps the module loaded after its factory is gone. can_unload goes from 1 to 0 only
// when the provider is released.
TEST_F(MetaInfoProviders, OutliveTheirFactoryAndKeepTheModuleLoaded) {
  qor::IObjectFactory* const f = factory(main_class);
  void* provider = nullptr;
  ASSERT_EQ(f->CreateInstance(locator_.get(), qor::IMetaInfoProvider::iid, &provider), 0);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(module_.can_unload(), 1);
  static_cast<qor::IMetaInfoProvider*>(provider)->Release();
  EXPECT_EQ(module_.can_unload(), 0);
}

TEST_F(MetaInfoProviders, AnIdTheProviderLacksDestroysItAtOnce) {
  qor::IObjectFactory* const f = factory(task_class);
  void* object = &object;
  // Asking for an interface the provider lacks destroys the object at once. No block remains, and
  // object is set to null.
  EXPECT_EQ(f->CreateInstance(locator_.get(), 0x80077a33, &object), no_interface);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(allocator_->live_blocks(), 0);
  f->Release();
}

// Three ways to fail: the locator returns an error, the locator returns a null allocator, or the
// first allocation fails. In each case object keeps its sentinel value.
TEST_F(MetaInfoProviders, CreationFailsWithoutAnAllocator) {
  qor::IObjectFactory* const f = factory(main_class);
  void* object = &object;

  locator_->fail(qor::IAllocator::iid, qor::make_result(0x80000046));
  // The locator's own error code is passed through unchanged.
  EXPECT_EQ(f->CreateInstance(locator_.get(), qor::IMetaInfoProvider::iid, &object), qor::make_result(0x80000046));
  EXPECT_EQ(object, &object) << "nothing is handed out";

  locator_->succeed_with_null(qor::IAllocator::iid);
  EXPECT_EQ(f->CreateInstance(locator_.get(), qor::IMetaInfoProvider::iid, &object), out_of_memory);
  EXPECT_EQ(object, &object);

  locator_->provide(qor::IAllocator::iid, allocator_.get());
  allocator_->fail_nth_alloc(1);
  tracer_->clear();
  // The failed allocation surfaces as out_of_memory. The tracer records one bad_alloc message.
  EXPECT_EQ(f->CreateInstance(locator_.get(), qor::IMetaInfoProvider::iid, &object), out_of_memory);
  EXPECT_EQ(object, &object);
  EXPECT_EQ(tracer_->texts(300), std::vector<std::string>{"Exception during object construction:  std::bad_alloc"});

  f->Release();
  // can_unload is back to 0, so the failed creations left the module's object count unchanged.
  EXPECT_EQ(module_.can_unload(), 0) << "the live-object counter is back where it was";
}

TEST_F(MetaInfoProviders, ProxyStubClassGivesAFactoryWithoutTouchingTheProviders) {
  qor::IObjectFactory* const f = factory(proxy_stub_class);
  ASSERT_NE(f, nullptr);
  // Getting this factory allocates nothing through the allocator.
  EXPECT_EQ(allocator_->allocations(), 0u);
  f->Release();
}

}  // namespace
