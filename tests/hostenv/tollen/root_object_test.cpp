/*
 * Checks the root object the host makes for the older framework. Only one exists at a time, and it
 * is reachable through current() while it lives. It keeps a reference to the service locator it is
 * given, and the host's root provider hands it out. The tests also check what its memory entries
 * and text-function entries answer. The fixture clears any armed allocation failure and then
 * requires the live heap block count to be back where it started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "hostenv/win32_controls.h"
#include "qorhost/root_provider.h"
#include "qorhost/service_locator.h"
#include "tollenhost/root_object.h"

namespace {

using qorhost::Ref;

class RootObjectTest : public testing::Test {
 protected:
  void TearDown() override {
    // Cleared first, so that a failure a test armed but never triggered cannot reach a later
    // test's allocations.
    hostenv::win32::heap_fail_nth_allocation(0);
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before_);
  }

  int64_t heap_blocks_before_ = hostenv::win32::heap_live_blocks();
};

TEST_F(RootObjectTest, IsTheOneRootWhileItLives) {
  EXPECT_EQ(tollenhost::RootObject::current(), nullptr);
  {
    tollenhost::RootObject root;
    EXPECT_EQ(tollenhost::RootObject::current(), &root);
    // A second root made while one lives throws std::logic_error, and current() still points at
    // the first.
    EXPECT_THROW(tollenhost::RootObject second, std::logic_error);
    EXPECT_EQ(tollenhost::RootObject::current(), &root);
  }
  EXPECT_EQ(tollenhost::RootObject::current(), nullptr);
}

TEST_F(RootObjectTest, KeepsTheHostsServiceLocator) {
  auto locator = Ref<qorhost::ServiceLocator>::make();
  {
    tollenhost::RootObject object(locator.get());
    // The root holds a reference of its own for as long as it lives, and gives it back when it is
    // destroyed.
    EXPECT_EQ(locator->references(), 2u);
    tollen::Root* root = object.root();
    EXPECT_EQ(root->system.table->GetPointerProperty(&root->system, tollen::property_service_locator),
              static_cast<qor::IServiceLocator*>(locator.get()));
    // A property id the root does not know answers null.
    EXPECT_EQ(root->system.table->GetPointerProperty(&root->system, 1), nullptr);
  }
  EXPECT_EQ(locator->references(), 1u);

  tollenhost::RootObject without_locator;
  tollen::Root* root = without_locator.root();
  EXPECT_EQ(root->system.table->GetPointerProperty(&root->system, tollen::property_service_locator), nullptr);
}

TEST_F(RootObjectTest, IsServedByTheHostsRootProvider) {
  tollenhost::RootObject object;
  auto provider = Ref<qorhost::RootProvider>::make(object.root());
  tollen::Root* served = nullptr;
  ASSERT_EQ(provider->GetRoot(&served), 0);
  EXPECT_EQ(served, object.root());
  // The served root's address is the address of its primary member, so the two pointers are
  // interchangeable.
  EXPECT_EQ(static_cast<void*>(served), static_cast<void*>(&served->primary));
}

TEST_F(RootObjectTest, AllocatesReallocatesAndFreesMemory) {
  tollenhost::RootObject object;
  tollen::SystemInterface* system = &object.root()->system;
  const tollen::SystemTable* table = system->table;

  void* block = nullptr;
  ASSERT_EQ(table->Allocate(system, &block, 4), 0);
  std::memcpy(block, "abc", 4);
  void* grown = nullptr;
  ASSERT_EQ(table->Reallocate(system, &grown, block, 64), 0);
  EXPECT_STREQ(static_cast<char*>(grown), "abc");

  // Fails the next allocation. Reallocate then answers out_of_memory, leaves the output pointer as
  // it was, and the old block keeps its contents.
  hostenv::win32::heap_fail_nth_allocation(1);
  void* untouched = &untouched;
  EXPECT_EQ(table->Reallocate(system, &untouched, grown, 128), qor::results::out_of_memory);
  EXPECT_EQ(untouched, &untouched);
  EXPECT_STREQ(static_cast<char*>(grown), "abc");
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(table->Allocate(system, &untouched, 8), qor::results::out_of_memory);

  EXPECT_EQ(table->Free(system, grown), 0);
  // Freeing null answers 0, while allocating with no output pointer answers invalid_argument.
  EXPECT_EQ(table->Free(system, nullptr), 0);
  EXPECT_EQ(table->Allocate(system, nullptr, 8), qor::results::invalid_argument);
}

TEST_F(RootObjectTest, HandsOutTheFourTextFunctionsOnly) {
  tollenhost::RootObject object;
  tollen::Root* root = object.root();
  for (const uint32_t id : {tollen::text_functions::compare_id, tollen::text_functions::import_id,
                            tollen::text_functions::export_id, tollen::text_functions::find_id}) {
    void* function = nullptr;
    EXPECT_EQ(root->primary->GetFunction(root, &function, tollen::text_function_kind, id, 0), 0);
    EXPECT_NE(function, nullptr);
  }
  void* function = nullptr;
  // An unknown id within the text kind, or a known id under another kind, answers a negative code
  // and leaves the output null.
  EXPECT_LT(root->primary->GetFunction(root, &function, tollen::text_function_kind, 0x1234, 0), 0);
  EXPECT_LT(root->primary->GetFunction(root, &function, 37, tollen::text_functions::compare_id, 0), 0);
  EXPECT_EQ(function, nullptr);
}

}  // namespace
