/*
 * Exercises the object model: interface tables declared with interface_map, the Object wrapper
 * that adds reference counting, interface queries and a module-wide object count, and the class
 * factories that create such objects for a host. The fixture records the module object count and
 * the live heap block count before each test and requires both to be unchanged afterwards. Every
 * object, factory and failed construction must therefore leave nothing behind. The locator holds a
 * recording tracer, and factory failures are traced there.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hostenv/win32_controls.h"
#include "qor/class_factory.h"
#include "qor/locator_tracer_pair.h"
#include "qor/objclient.h"
#include "qor/object.h"
#include "qorhost/allocator.h"
#include "qorhost/service_locator.h"
#include "qorhost/tracer.h"

namespace {

using qorhost::Ref;

struct IFirst : qor::IObject {
  static constexpr uint32_t iid = 0x11111111;
  virtual int QOR_CALL First() = 0;
};

struct ISecond : qor::IObject {
  static constexpr uint32_t iid = 0x22222222;
  virtual int QOR_CALL Second() = 0;
};

// Incremented by TwoFaced's destructor. Tests compare it before and after a release to tell when
// the object was actually destroyed.
int destroyed = 0;
// Makes every construction of TwoFaced throw while set.
bool refuse_construction = false;

// Implements two interfaces. Its constructor throws without a locator or while refuse_construction
// is set, which lets tests drive failures through Create and the factories.
class TwoFaced : public IFirst, public ISecond {
 public:
  using interfaces = qor::interface_map<IFirst, ISecond>;

  explicit TwoFaced(const qor::ObjectCreationArgs& args) {
    if (args.locator == nullptr || refuse_construction) throw std::runtime_error("refused");
  }
  ~TwoFaced() { ++destroyed; }

  int QOR_CALL First() override { return 1; }
  int QOR_CALL Second() override { return 2; }
};

class ObjectModel : public ::testing::Test {
 protected:
  // The baselines are taken before any object exists. The tracer is registered so that factory
  // failures have a tracer to report to.
  void SetUp() override {
    count_before_ = qor::module_object_count();
    heap_before_ = hostenv::win32::heap_live_blocks();
    locator_->provide(qor::ITracer::iid, tracer_.get());
  }
  void TearDown() override {
    EXPECT_EQ(qor::module_object_count(), count_before_);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
  }

  int32_t count_before_ = 0;
  int64_t heap_before_ = 0;
  Ref<qorhost::ServiceLocator> locator_ = Ref<qorhost::ServiceLocator>::make();
  Ref<qorhost::RecordingTracer> tracer_ = Ref<qorhost::RecordingTracer>::make();
};

// Ids are scanned in order and the object address plus the matching offset is returned. Id 7
// appears twice, and the first entry, offset 8, wins over offset 12. Id 8 has no entry, so the
// answer is null.
TEST(FindInterfaceInTable, AnswersTheFirstMatchingEntryOrNull) {
  char object[16];
  const uint32_t ids[] = {0, 7, 9, 7};
  const std::ptrdiff_t offsets[] = {0, 8, 4, 12};
  EXPECT_EQ(qor::detail::FindInterfaceInTable(object, 0, ids, offsets, 4), object);
  EXPECT_EQ(qor::detail::FindInterfaceInTable(object, 7, ids, offsets, 4), object + 8);
  EXPECT_EQ(qor::detail::FindInterfaceInTable(object, 9, ids, offsets, 4), object + 4);
  EXPECT_EQ(qor::detail::FindInterfaceInTable(object, 8, ids, offsets, 4), nullptr);
}

TEST_F(ObjectModel, WrappedObjectAnswersItsTableAndCountsItself) {
  qor::ObjectCreationArgs args(locator_.get());
  auto* object = qor::Object<TwoFaced>::Create(args);
  EXPECT_EQ(qor::module_object_count(), count_before_ + 1);

  void* identity = nullptr;
  void* second = nullptr;
  // Id 0 answers the identity pointer, which is the IFirst subobject, the first interface in the
  // map.
  ASSERT_EQ(object->QueryInterface(0, &identity), 0);
  ASSERT_EQ(object->QueryInterface(ISecond::iid, &second), 0);
  EXPECT_EQ(identity, static_cast<IFirst*>(object));
  EXPECT_EQ(static_cast<ISecond*>(second)->Second(), 2);
  // By default a miss leaves the out pointer as it was.
  void* untouched = &identity;
  EXPECT_EQ(object->QueryInterface(0x33333333, &untouched), qor::results::no_interface);
  EXPECT_EQ(untouched, &identity);

  const int before = destroyed;
  // Each successful query added a reference, so three releases are needed. The counts go 2, 1 and
  // then 0, which destroys the object exactly once.
  EXPECT_EQ(static_cast<ISecond*>(second)->Release(), 2u);
  EXPECT_EQ(static_cast<IFirst*>(identity)->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, before + 1);
}

class ClearsOutOnMiss : public IFirst {
 public:
  using interfaces = qor::interface_map<IFirst>;
  // Opts this class into having the out pointer set to null on a miss.
  static constexpr bool clears_out_on_query_miss = true;

  int QOR_CALL First() override { return 1; }
};

TEST_F(ObjectModel, AClassMayAskForANullOutOnAMiss) {
  auto* object = qor::Object<ClearsOutOnMiss>::Create();
  void* out = &out;
  EXPECT_EQ(object->QueryInterface(ISecond::iid, &out), qor::results::no_interface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ObjectModel, ThrowingConstructorRestoresCounterAndMemory) {
  // A null locator makes the constructor throw. TearDown then checks that the object count and
  // heap blocks went back to their baselines.
  qor::ObjectCreationArgs args(nullptr);
  EXPECT_THROW(qor::Object<TwoFaced>::Create(args), std::runtime_error);
}

TEST_F(ObjectModel, FactoryCreatesObjectsQueriedForTheAskedInterface) {
  qor::IObjectFactory* factory = nullptr;
  // The factory is itself a module object, so the count rises by one.
  ASSERT_EQ(qor::ClassFactory<>::Create<qor::Object2Factory<TwoFaced>>(&factory), 0);
  EXPECT_EQ(qor::module_object_count(), count_before_ + 1);

  void* second = nullptr;
  ASSERT_EQ(factory->CreateInstance(locator_.get(), ISecond::iid, &second), 0);
  EXPECT_EQ(static_cast<ISecond*>(second)->Second(), 2);
  EXPECT_EQ(qor::module_object_count(), count_before_ + 2);
  static_cast<ISecond*>(second)->Release();

  const int before = destroyed;
  void* missing = nullptr;
  // The object is built before it is queried. When the query fails, it is released at once, so
  // destroyed rises and the count drops back to the factory alone.
  EXPECT_EQ(factory->CreateInstance(locator_.get(), 0x33333333, &missing), qor::results::no_interface);
  EXPECT_EQ(destroyed, before + 1) << "the object is destroyed at once";
  EXPECT_EQ(qor::module_object_count(), count_before_ + 1);

  // A host's null locator or out is refused before anything is made.
  EXPECT_EQ(factory->CreateInstance(nullptr, IFirst::iid, &missing), qor::results::invalid_argument);
  EXPECT_EQ(factory->CreateInstance(locator_.get(), IFirst::iid, nullptr), qor::results::invalid_argument);
  EXPECT_EQ(destroyed, before + 1);

  // The constructor's exception is mapped and traced under the factory's prefix.
  refuse_construction = true;
  // The constructor's runtime_error carries no code and is answered as exception_without_result.
  EXPECT_EQ(factory->CreateInstance(locator_.get(), IFirst::iid, &missing), qor::results::exception_without_result);
  refuse_construction = false;
  EXPECT_EQ(tracer_->texts(300), std::vector<std::string>{"Object2Factory refused"});
  factory->Release();
}

TEST_F(ObjectModel, FactoryAllocationFailureAnswersOutOfMemory) {
  hostenv::win32::heap_fail_nth_allocation(1);
  // A non-null sentinel, the fixture's own address, shows that a failed Create writes null over
  // the out pointer.
  qor::IObjectFactory* factory = reinterpret_cast<qor::IObjectFactory*>(this);
  EXPECT_EQ(qor::ClassFactory<>::Create<qor::Object2Factory<TwoFaced>>(&factory), qor::results::out_of_memory);
  EXPECT_EQ(factory, nullptr);
  hostenv::win32::heap_fail_nth_allocation(0);
}

qor::CreationResult CreateTwoFaced(qor::IServiceLocator* locator) {
  qor::ObjectCreationArgs args(locator);
  // The creation function hands back the identity pointer. The factory then queries it for the
  // interface the caller asked for.
  return {qor::Object<TwoFaced>::Create(args)->identity(), 0};
}

// Answers a failure code with no object. The factory passes the code through and traces it under
// the "ObjectClsid2Factory " prefix.
qor::CreationResult RefuseCreation(qor::IServiceLocator*) { return {nullptr, qor::results::access_denied}; }

TEST_F(ObjectModel, CreationFunctionFactoryPassesObjectsAndFailures) {
  qor::IObjectFactory* factory = nullptr;
  ASSERT_EQ(qor::ClassFactory<>::Create<qor::ObjectClsid2Factory<CreateTwoFaced>>(&factory), 0);
  void* first = nullptr;
  ASSERT_EQ(factory->CreateInstance(locator_.get(), IFirst::iid, &first), 0);
  EXPECT_EQ(static_cast<IFirst*>(first)->First(), 1);
  static_cast<IFirst*>(first)->Release();
  factory->Release();

  ASSERT_EQ(qor::ClassFactory<>::Create<qor::ObjectClsid2Factory<RefuseCreation>>(&factory), 0);
  EXPECT_EQ(factory->CreateInstance(locator_.get(), IFirst::iid, &first), qor::results::access_denied);
  factory->Release();
  const auto traced = tracer_->texts(300);
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(traced.back().rfind("ObjectClsid2Factory ", 0), 0u) << traced.back();
  EXPECT_NE(traced.back().find("Can't create object"), std::string::npos) << traced.back();
}

TEST_F(ObjectModel, GetInterfaceThrowsWithTheLocatorsAnswer) {
  // A failing lookup makes GetInterface throw, carrying the locator's own code. Its text begins
  // with source and line and includes the interface id property.
  locator_->fail(qor::IAllocator::iid, qor::results::access_denied);
  try {
    qor::GetInterface<qor::IAllocator>(locator_.get());
    FAIL() << "no exception";
  } catch (const qor::GetInterfaceException& e) {
    EXPECT_EQ(e.result(), qor::results::access_denied);
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("objclient(103): Can't get interface.", 0), 0u) << what;
    EXPECT_NE(what.find("qor.iid="), std::string::npos) << what;
  }

  // A lookup that succeeds with a null pointer yields an empty pointer rather than an exception.
  locator_->succeed_with_null(qor::IAllocator::iid);
  EXPECT_FALSE(qor::GetInterface<qor::IAllocator>(locator_.get()));

  auto allocator = Ref<qorhost::CountingAllocator>::make();
  locator_->provide(qor::IAllocator::iid, allocator.get());
  qor::objptr_t<qor::IAllocator> held;
  // TryGetInterface answers a code instead of throwing, and on success fills the held pointer.
  EXPECT_EQ(qor::TryGetInterface(locator_.get(), held), 0);
  EXPECT_EQ(held.get(), allocator.get());
}

TEST_F(ObjectModel, LocatorTracerPairNeedsATracer) {
  {
    dremo_settings_compatibility::LocatorTracerPair pair(locator_.get());
    EXPECT_EQ(pair.tracer.get(), tracer_.get());
    EXPECT_EQ(tracer_->references(), 3u);  // test, locator, pair
  }
  EXPECT_EQ(tracer_->references(), 2u);
  // Without a tracer in the locator, constructing the pair throws.
  locator_->remove(qor::ITracer::iid);
  EXPECT_THROW(dremo_settings_compatibility::LocatorTracerPair{locator_.get()}, qor::GetInterfaceException);
}

}  // namespace
