// The proxy/stub factory of the loaded schema module and its registry.
#include <gtest/gtest.h>

#include "module_host.h"
#include "qorhost/direct_object_marshaller.h"
#include "recording_fakes.h"

namespace remoting_module_test {
namespace {

using qorhost::Ref;

// The seven interface ids in the order the registry reports them: the lookup's GetInterfaceIds
// must equal this array, and the list's record i must carry registry_ids[i] with index i.
constexpr uint32_t registry_ids[] = {0xB244855F, 0x1A5B2D65, 0x3E14D3B3, 0x77ED233D,
                                     0x69FC2EC2, 0xA6503D47, 0xC4199B61};

// Each test must end with as many live blocks in the host's allocator as it began with, so every
// stub, proxy, list, lookup and per-entry factory a test obtains has to be released before
// TearDown checks the count.
class ProxyStubFactory : public ::testing::Test {
 protected:
  void SetUp() override { baseline = host.allocator->live_blocks(); }
  void TearDown() override { EXPECT_EQ(host.allocator->live_blocks(), baseline); }

  // The host's services, with the marshaller standing in for a channel that no call uses.
  qor::ProxyStubCreationContext Context() {
    // The marshaller fills two slots, the channel and the object marshaller, and the flags are 0;
    // a test that needs no channel sets channel to null on the copy it gets back.
    return {host.locator.get(), host.allocator.get(), host.tracer.get(),
            static_cast<qor::IRemotingSerializer*>(host.serializer.get()), host.service.get(), marshaller.get(),
            static_cast<qor::IObjectMarshaller*>(marshaller.get()), host.provider, 0};
  }

  // Hands back the interface with the reference QueryInterface added, so each caller releases it;
  // a failed query only records a test failure, which is why callers assert the pointer before
  // using it.
  template <typename I>
  I* Query(qor::IObject* object) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(I::iid, &out), 0);
    return static_cast<I*>(out);
  }

  ModuleHost host;
  Ref<qorhost::DirectObjectMarshaller> marshaller = Ref<qorhost::DirectObjectMarshaller>::make();
  int64_t baseline = 0;
};

TEST_F(ProxyStubFactory, TagIsCheckedBeforeTheInterfaceId) {
  qor::ProxyStubCreationContext context = Context();
  // A wrong tag with a real context and a valid tag with no context both get 0x8000005B even for
  // 0x70E6F5B1, an id outside the registry that gets 0x8000004C only once the tag is valid, so the
  // tag is judged first.
  const qor::tagged_creation_context_t wrong_tag{&context, 0x719C7544};
  const qor::tagged_creation_context_t no_context{nullptr, qor::tagged_creation_context_t::valid_tag};
  const qor::tagged_creation_context_t valid{&context, qor::tagged_creation_context_t::valid_tag};
  void* out = nullptr;
  Ref<FakeFacade> target = Ref<FakeFacade>::make();
  EXPECT_EQ(host.factory->CreateProxy(0x70E6F5B1, &wrong_tag, 1, 0, &out), qor::make_result(0x8000005B));
  EXPECT_EQ(host.factory->CreateStub(0x70E6F5B1, &no_context, target.get(), &out), qor::make_result(0x8000005B));
  EXPECT_EQ(host.factory->CreateStub(0x70E6F5B1, &valid, target.get(), &out), qor::make_result(0x8000004C));
  EXPECT_EQ(host.factory->CreateProxy(0x70E6F5B1, &valid, 1, 0, &out), qor::make_result(0x8000004C));
  // With a registered id and a valid tag, the null target is what is refused, with 0x80000046.
  EXPECT_EQ(host.factory->CreateStub(0x77ED233D, &valid, nullptr, &out), qor::make_result(0x80000046));

  // The stub holds its own reference on the target: the count goes from 1 to 2 while the stub
  // lives and back to 1 after its Release.
  ASSERT_EQ(host.factory->CreateStub(0x77ED233D, &valid, target.get(), &out), 0);
  auto* const stub = static_cast<qor::IStub*>(out);
  void* dispatch = nullptr;
  EXPECT_EQ(stub->QueryInterface(qor::IStubDispatch::iid, &dispatch), 0);
  static_cast<qor::IStubDispatch*>(dispatch)->Release();
  // An unknown interface id answers no_interface and also clears the out pointer.
  EXPECT_EQ(stub->QueryInterface(0x12345678, &dispatch), qor::results::no_interface);
  EXPECT_EQ(dispatch, nullptr);
  EXPECT_EQ(target->references(), 2u);
  stub->Release();
  EXPECT_EQ(target->references(), 1u);
}

// A proxy without a channel would fail on its first call: every tagged path refuses it, as the
// local path does, before anything is allocated.
TEST_F(ProxyStubFactory, ATaggedProxyWithoutAChannelIsRefused) {
  qor::ProxyStubCreationContext context = Context();
  context.channel = nullptr;
  const qor::tagged_creation_context_t valid{&context, qor::tagged_creation_context_t::valid_tag};
  // out starts at an address no factory would return, so comparing it after each refused call
  // shows that the call left it unwritten.
  void* const untouched = &context;
  void* out = untouched;
  EXPECT_EQ(host.factory->CreateProxy(0x77ED233D, &valid, 1, 0, &out), qor::results::invalid_argument);
  EXPECT_EQ(out, untouched);

  auto* const list = Query<qor::IProxyStubFactoryList>(host.factory);
  ASSERT_NE(list, nullptr);
  {
    qor::types::vector_t<qor::proxy_stub_factory_record_t> records;
    ASSERT_EQ(list->GetFactories(&records), 0);
    // A record's factory takes the entry index as its first argument, and record 3 is the entry of
    // 0x77ED233D.
    EXPECT_EQ(records[3].factory->CreateProxy(3, &valid, 1, 0, &out), qor::results::invalid_argument);
    EXPECT_EQ(out, untouched);
  }
  list->Release();

  auto* const lookup = Query<qor::IProxyStubFactoryLookup>(host.factory);
  ASSERT_NE(lookup, nullptr);
  void* local = nullptr;
  ASSERT_EQ(lookup->GetFactory(0x77ED233D, &local), 0);
  // The object GetFactory returned and the interface queried from it each hold a reference, so
  // both are released.
  auto* const single = Query<qor::IProxyStubFactory>(static_cast<qor::IObject*>(local));
  EXPECT_EQ(single->CreateProxy(0x77ED233D, &valid, 1, 0, &out), qor::results::invalid_argument);
  EXPECT_EQ(out, untouched);
  single->Release();
  static_cast<qor::IObject*>(local)->Release();
  lookup->Release();
}

TEST_F(ProxyStubFactory, AllocationFailureLeavesNothing) {
  qor::ProxyStubCreationContext context = Context();
  const qor::tagged_creation_context_t valid{&context, qor::tagged_creation_context_t::valid_tag};
  // The first allocation fails and the factory answers 0x80000041; the block count in TearDown is
  // what shows that nothing made before the failure was left behind.
  host.allocator->fail_nth_alloc(1);
  void* out = nullptr;
  EXPECT_EQ(host.factory->CreateProxy(0x77ED233D, &valid, 1, 0, &out), qor::make_result(0x80000041));
  host.allocator->fail_nth_alloc(0);
}

TEST_F(ProxyStubFactory, LookupListsTheSevenIdsInOrderAndAnswersEachInterfacesFactory) {
  auto* const lookup = Query<qor::IProxyStubFactoryLookup>(host.factory);
  ASSERT_NE(lookup, nullptr);
  void* other = nullptr;
  // The second id answers the same pointer with one more reference, which the Release right after
  // balances, leaving one for the final Release.
  ASSERT_EQ(host.factory->QueryInterface(qor::IProxyStubFactoryLookup::other_iid, &other), 0);
  EXPECT_EQ(other, lookup);
  lookup->Release();
  // Both reserved slots answer 0x80000042.
  EXPECT_EQ(lookup->Reserved3(), qor::make_result(0x80000042));
  EXPECT_EQ(lookup->Reserved4(), qor::make_result(0x80000042));
  {
    qor::types::vector_t<uint32_t> ids;
    ASSERT_EQ(lookup->GetInterfaceIds(&ids), 0);
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.end()), std::vector<uint32_t>(std::begin(registry_ids), std::end(registry_ids)));
  }
  void* out = nullptr;
  EXPECT_EQ(lookup->GetFactory(0x70E6F5B1, &out), qor::make_result(0x8000004C));
  ASSERT_EQ(lookup->GetFactory(0x77ED233D, &out), 0);
  auto* const local = static_cast<qor::IProxyStubLocalFactory*>(out);
  void* made = nullptr;
  // This per-interface factory refuses a null channel with 0x80000046 and the id of another
  // registry entry with 0x80000001.
  EXPECT_EQ(local->CreateProxy(0x77ED233D, nullptr, 1, 0, &made), qor::make_result(0x80000046));
  EXPECT_EQ(local->CreateProxy(0xB244855F, marshaller.get(), 1, 0, &made), qor::make_result(0x80000001));
  Ref<FakeFacade> target = Ref<FakeFacade>::make();
  ASSERT_EQ(local->CreateStub(0x77ED233D, target.get(), &made), 0);
  static_cast<qor::IStub*>(made)->Release();

  auto* const list = Query<qor::IProxyStubFactoryList>(local);
  {
    qor::types::vector_t<qor::proxy_stub_factory_record_t> records;
    // A per-interface factory lists itself as a single record, with index 0 for its one interface.
    ASSERT_EQ(list->GetFactories(&records), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].iid, 0x77ED233Du);
    EXPECT_EQ(records[0].index, 0u);
  }
  list->Release();
  local->Release();
  lookup->Release();
}

TEST_F(ProxyStubFactory, ListGivesOneRecordPerEntryOverATableFactory) {
  auto* const list = Query<qor::IProxyStubFactoryList>(host.factory);
  ASSERT_NE(list, nullptr);
  {
    qor::types::vector_t<qor::proxy_stub_factory_record_t> records;
    ASSERT_EQ(list->GetFactories(&records), 0);
    ASSERT_EQ(records.size(), 7u);
    for (uint32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(records[i].index, i);
      EXPECT_EQ(records[i].iid, registry_ids[i]);
    }
    qor::ProxyStubCreationContext context = Context();
    const qor::tagged_creation_context_t valid{&context, qor::tagged_creation_context_t::valid_tag};
    // Tag 0 is not the valid tag; index 7 is one past the seven entries and is answered with
    // 0x8000004C under this tag, while index 3 under the same tag gets 0x8000005B.
    const qor::tagged_creation_context_t wrong{&context, 0};
    void* out = nullptr;
    EXPECT_EQ(records[0].factory->CreateProxy(7, &wrong, 1, 0, &out), qor::make_result(0x8000004C))
        << "the index is tested before the tag";
    EXPECT_EQ(records[0].factory->CreateProxy(3, &wrong, 1, 0, &out), qor::make_result(0x8000005B));
    ASSERT_EQ(records[3].factory->CreateProxy(3, &valid, 1, 0, &out), 0);
    // Record 3 with a valid tag makes a facade proxy, matching registry_ids[3]; its one reference
    // is released here.
    static_cast<dremo_settings_compatibility::ISettingsCompatibilityFacade*>(out)->Release();
  }
  list->Release();
}

TEST(ProxyStubModule, CanUnloadOnceEveryFactoryObjectIsGone) {
  ModuleHost host;
  // With the host's factory alive can_unload answers 1; once that factory is released the answer
  // is 0 and the allocator holds no live block.
  EXPECT_EQ(host.module.can_unload(), 1) << "the host's factory is alive";
  host.factory->Release();
  host.factory = nullptr;
  EXPECT_EQ(host.module.can_unload(), 0);
  EXPECT_EQ(host.allocator->live_blocks(), 0);
}

}  // namespace
}  // namespace remoting_module_test
