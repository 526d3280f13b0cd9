/*
 * Drives the product information provider through the module's object factory, hosted by the
 * ProviderHost fixture, which supplies a locator, an allocator and a tracer. Tests compare
 * reference counts with whether the module may unload and with how many blocks the host allocator
 * still holds. They also check which interface tables each object answers, and how a locator,
 * allocator or tracer failure becomes a result code and a trace text. Further tests read product
 * identity and folders from the environment and registry, and follow the debug-info provider,
 * which outlives the product provider that hands it out.
 */
#include <string>
#include <vector>

#include "hallmark_provider_host.h"
#include "hostenv/win32_controls.h"

namespace {

using namespace hallmark_test;

// Adds nothing to ProviderHost; it only names the fixture of these tests.
class Provider : public ProviderHost {};

TEST_F(Provider, LivesInTheHostsMemoryAndKeepsTheModuleUntilReleased) {
  qor::IObjectFactory* factory = nullptr;
  // The factory is fetched by a fixed class id; throughout these tests a zero result means
  // success.
  ASSERT_EQ(module().get_object_factory(locator.get(), 0xe52e8685, &factory), 0);
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(locator.get(), IProductInfo::iid, &object), 0);
  // Releasing the factory to zero still leaves the module loaded, because the new object holds it.
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(module().can_unload(), 1) << "the provider keeps the module";
  // One block in the host allocator: the provider lives in the host's memory, not on the process
  // heap.
  EXPECT_EQ(allocator->live_blocks(), 1);

  auto* info = static_cast<IProductInfo*>(object);
  void* same = nullptr;
  // Id 0 asks for the identity, which here is the IProductInfo pointer itself; each successful
  // query adds a reference.
  ASSERT_EQ(info->QueryInterface(0, &same), 0);
  EXPECT_EQ(same, info);
  ASSERT_EQ(info->QueryInterface(IProductInfo::iid, &same), 0);
  EXPECT_EQ(same, info);
  void* root = nullptr;
  ASSERT_EQ(info->QueryInterface(IProductRootInfo::iid, &root), 0);
  EXPECT_NE(root, static_cast<void*>(info)) << "the second table";
  // missing starts non-null, so the check below proves that a failed query writes null.
  void* missing = &same;
  EXPECT_EQ(info->QueryInterface(IDebugInfo::iid, &missing), qor::results::no_interface);
  EXPECT_EQ(missing, nullptr);

  // Count trace: the create plus the two queries on info plus the root query make four references
  // on one shared count, so releases go 3, 2, then 1 through root, then 0.
  EXPECT_EQ(info->Release(), 3u);
  EXPECT_EQ(info->Release(), 2u);
  EXPECT_EQ(static_cast<IProductRootInfo*>(root)->Release(), 1u);
  EXPECT_EQ(module().can_unload(), 1);
  EXPECT_EQ(info->Release(), 0u);
  // Only at zero does the module become unloadable and the block go back.
  EXPECT_EQ(module().can_unload(), 0);
  EXPECT_EQ(allocator->live_blocks(), 0);
  EXPECT_EQ(tracer->records().size(), 0u);
}

TEST_F(Provider, AnUnknownInterfaceIdDestroysTheNewProvider) {
  // object points at itself so the test can see it overwritten with null.
  void* object = &object;
  // The provider is built and then queried for this id; when the query fails, the new provider is
  // destroyed, as the zero block count and unload check show.
  EXPECT_EQ(create(0x624df1b6, &object), qor::results::no_interface);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(allocator->live_blocks(), 0);
  EXPECT_EQ(module().can_unload(), 0);
}

TEST_F(Provider, AnswersTheFailureOfALocatorWithoutAllocator) {
  // Process heap blocks are counted because a missing allocator must not lead to heap use.
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  // Two ways the allocator look-up fails: the interface is absent, or the locator reports
  // access_denied; each code comes back unchanged.
  for (qor::result_t failure : {qor::results::not_found, qor::results::access_denied}) {
    if (failure == qor::results::not_found)
      locator->remove(qor::IAllocator::iid);
    else
      locator->fail(qor::IAllocator::iid, failure);
    void* object = &object;
    EXPECT_EQ(create(IProductInfo::iid, &object), failure);
    EXPECT_EQ(object, &object) << "out stays untouched";
  }
  EXPECT_EQ(tracer->records().size(), 0u);
  EXPECT_EQ(module().can_unload(), 0);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

TEST_F(Provider, ConstructionFailuresAreTracedAndAnswered) {
  // The host refuses the memory.
  allocator->fail_nth_alloc(1);
  void* object = &object;
  EXPECT_EQ(create(IProductInfo::iid, &object), qor::results::out_of_memory);
  EXPECT_EQ(object, &object);
  // The refused allocation surfaces as std::bad_alloc during construction, traced at level 300 and
  // answered as out_of_memory.
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"Exception during object construction:  std::bad_alloc"});

  // The host has no tracer: the look-up's failure, with nobody to tell.
  locator->remove(qor::ITracer::iid);
  // With no tracer, creation answers the tracer look-up's not_found.
  EXPECT_EQ(create(IProductInfo::iid, &object), qor::results::not_found);
  EXPECT_EQ(object, &object);
  EXPECT_EQ(allocator->live_blocks(), 0) << "the memory went back";
  EXPECT_EQ(module().can_unload(), 0);
}

TEST_F(Provider, ALocatorHandingOutNoAllocatorGivesNoMemory) {
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  // The look-up succeeds but yields null, which is handled like a refused allocation.
  locator->succeed_with_null(qor::IAllocator::iid);
  void* object = &object;
  EXPECT_EQ(create(IProductInfo::iid, &object), qor::results::out_of_memory);
  EXPECT_EQ(object, &object) << "out stays untouched";
  EXPECT_EQ(tracer->texts(300), std::vector<std::string>{"Exception during object construction:  std::bad_alloc"});
  EXPECT_EQ(module().can_unload(), 0);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
}

TEST_F(Provider, AnswersTheProductsIdentityAndFolders) {
  set_environment(u"ProductVersion", u"21.23.6.537");
  set_environment(u"BaseFolder", u"C:\\Program Files\\Quendra\\");
  set_environment(u"DataFolder", u"C:\\ProgramData\\Quendra");
  Held<IProductInfo> info(make<IProductInfo>());
  ASSERT_NE(info.get(), nullptr);

  // text starts non-empty so each getter is seen to replace its contents.
  qor::string16_t text(u"previous");
  EXPECT_EQ(info->GetProductName(&text), 0);
  EXPECT_EQ(str(text), u"Quendra");
  EXPECT_EQ(info->GetProductVersion(&text), 0);
  EXPECT_EQ(str(text), u"21.23.6.537");
  EXPECT_EQ(info->GetBaseFolder(&text), 0);
  EXPECT_EQ(str(text), u"C:\\Program Files\\Quendra\\");
  EXPECT_EQ(info->GetDataFolder(&text), 0);
  EXPECT_EQ(str(text), u"C:\\ProgramData\\Quendra");
  qor::text::guid_bytes_t id{};
  EXPECT_EQ(info->GetRpcInterfaceId(&id), 0);
  EXPECT_EQ(id, ProductVersionInfo::default_rpc_interface_id);

  // Clearing the registry after construction changes the answer, so the data folder is read at
  // call time.
  hostenv::win32::registry_clear();
  EXPECT_EQ(info->GetDataFolder(&text), 0);
  EXPECT_EQ(str(text), u"") << "a missing value reads as empty";
}

TEST_F(Provider, ReadsTheProductRootOfTheBrelEnvironment) {
  Held<IProductRootInfo> root(make<IProductRootInfo>());
  ASSERT_NE(root.get(), nullptr);
  qor::string16_t text(u"previous");
  EXPECT_EQ(root->GetProductRoot(&text), 0);
  EXPECT_EQ(str(text), u"");

  hostenv::win32::registry_set_string(HKEY_LOCAL_MACHINE, u"Software\\VarnholtLab\\protected\\BREL\\environment",
                                      u"ProductRoot", u"C:\\Quendra");
  // Clears recorded calls so the opens below belong to this one read.
  hostenv::win32::reset_calls();
  EXPECT_EQ(root->GetProductRoot(&text), 0);
  EXPECT_EQ(str(text), u"C:\\Quendra");
  const auto opens = hostenv::win32::registry_opens();
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens.back().path, u"Software\\VarnholtLab\\protected\\BREL\\environment");
  // The key must be opened with exactly this access mask.
  EXPECT_EQ(opens.back().access, 0x20219u);
}

TEST_F(Provider, HandsOutOneDebugInfoProviderAndRefusesANullOut) {
  Held<IProductInfo> info(make<IProductInfo>());
  ASSERT_NE(info.get(), nullptr);
  IDebugInfo* first = nullptr;
  IDebugInfo* second = nullptr;
  // Two requests return one cached object.
  ASSERT_EQ(info->GetDebugInfoProvider(&first), 0);
  ASSERT_EQ(info->GetDebugInfoProvider(&second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->AddRef(), 4u) << "the provider's own reference and the two handed out";
  first->Release();

  // A null out pointer is rejected and traced once at level 300.
  EXPECT_EQ(info->GetDebugInfoProvider(nullptr), qor::results::invalid_argument);
  const auto traced = tracer->texts(300);
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0], "hallmark_provider_impl:446(debugInfoProvider),(bool) failed: result = false");
  // With level 300 off, the failure is still answered but not recorded.
  tracer->enable_level(300, false);
  EXPECT_EQ(info->GetDebugInfoProvider(nullptr), qor::results::invalid_argument);
  EXPECT_EQ(tracer->records().size(), 1u) << "nothing traced while level 300 is off";

  void* interfaces[3] = {};
  const uint32_t ids[3] = {ITraceSettingsSubscription::iid, IDebugInfo::iid, ITraceRotationInfo::iid};
  // The debug-info object answers three ids; its identity is the subscription table, and
  // IDebugInfo is the pointer handed out.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(first->QueryInterface(ids[i], &interfaces[i]), 0) << i;
  void* identity = nullptr;
  ASSERT_EQ(first->QueryInterface(0, &identity), 0);
  EXPECT_EQ(identity, interfaces[0]);
  EXPECT_EQ(interfaces[1], static_cast<void*>(first));
  void* missing = &identity;
  EXPECT_EQ(first->QueryInterface(IProductInfo::iid, &missing), qor::results::no_interface);
  EXPECT_EQ(missing, nullptr);
  // Drops the four references the queries took.
  for (void* held : interfaces) static_cast<qor::IObject*>(held)->Release();
  static_cast<qor::IObject*>(identity)->Release();

  // The debug-info provider outlives the product information provider that made it.
  info.reset();
  EXPECT_EQ(module().can_unload(), 1);
  bool on = true;
  // on starts true to show the switch is written false.
  EXPECT_EQ(second->GetReservedSwitch(&on), 0);
  EXPECT_FALSE(on);
  first->Release();
  // The product provider's own reference is already gone, so the second handed-out release ends
  // the object.
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(module().can_unload(), 0);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

}  // namespace
