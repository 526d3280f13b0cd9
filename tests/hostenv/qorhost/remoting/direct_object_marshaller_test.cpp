// The object marshaller of a connection inside one process.
#include <gtest/gtest.h>

#include "qor/interfaces/object_marshaller.h"
#include "qorhost/direct_object_marshaller.h"
#include "qorhost/ref_counted.h"

namespace {

// Each of the two interfaces has its own iid, so a request for one facet can be told apart from a
// request for the other.
struct IThing : qor::IObject {
  static constexpr uint32_t iid = 0x11110001;
};
struct IOtherFacet : qor::IObject {
  static constexpr uint32_t iid = 0x11110002;
};

// The object derives from both interfaces, so its `IThing` and `IOtherFacet` pointers are
// different base addresses of one object. The destructor is private and only `RefCounted` is a
// friend, so the object can only be destroyed by its own release.
class Thing final : public qorhost::RefCounted<Thing, IThing, IOtherFacet> {
 private:
  ~Thing() override = default;
  friend class qorhost::RefCounted<Thing, IThing, IOtherFacet>;
};

class DirectObjectMarshaller : public ::testing::Test {
 protected:
  qorhost::Ref<qorhost::DirectObjectMarshaller> marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>::make();
  qorhost::Ref<Thing> thing = qorhost::Ref<Thing>::make();
  // The `static_cast` picks the `IThing` base, which is the pointer the marshaller must hand back
  // when asked for `IThing::iid`.
  IThing* facet() const { return static_cast<IThing*>(thing.get()); }
};

TEST_F(DirectObjectMarshaller, SameHandleGivesTheSameObjectBackReferenced) {
  uint64_t handle = 0;
  ASSERT_EQ(marshaller->MarshalObject(IThing::iid, facet(), &handle), 0);
  EXPECT_NE(handle, 0u);
  uint64_t again = 0;
  ASSERT_EQ(marshaller->MarshalObject(IThing::iid, facet(), &again), 0);
  EXPECT_EQ(again, handle);
  EXPECT_EQ(marshaller->registered(), 1u);
  // Marshalling the same pointer twice gives one registration and one extra reference: one
  // reference is held by `thing` and one by the marshaller.
  EXPECT_EQ(thing->references(), 2u);

  void* out = nullptr;
  // The 64-bit handle goes in as its low and high 32-bit halves.
  ASSERT_EQ(marshaller->UnmarshalObject(static_cast<uint32_t>(handle), static_cast<uint32_t>(handle >> 32), IThing::iid,
                                        &out),
            0);
  EXPECT_EQ(out, facet());
  // Unmarshalling adds a reference for the caller, which is released on the next line.
  EXPECT_EQ(thing->references(), 3u);
  static_cast<IThing*>(out)->Release();

  ASSERT_EQ(marshaller->UnmarshalObject(static_cast<uint32_t>(handle), 0, IOtherFacet::iid, &out), 0);
  EXPECT_EQ(out, static_cast<IOtherFacet*>(thing.get()));
  static_cast<IOtherFacet*>(out)->Release();
}

TEST_F(DirectObjectMarshaller, HandleZeroAndUnknownHandlesFail) {
  // `out` starts non-null, so the following check shows that the failed call clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(marshaller->UnmarshalObject(0, 0, IThing::iid, &out), qor::make_result(0x80000046));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(marshaller->UnmarshalObject(5, 0, IThing::iid, &out), qor::make_result(0x8000004C));
  uint64_t handle = 0;
  EXPECT_EQ(marshaller->MarshalObject(IThing::iid, nullptr, &handle), qor::make_result(0x80000046));
  // This call makes the next `MarshalObject` return the given failure.
  marshaller->fail(qor::make_result(0x80020224));
  EXPECT_EQ(marshaller->MarshalObject(IThing::iid, facet(), &handle), qor::make_result(0x80020224));
}

TEST_F(DirectObjectMarshaller, ReleasesWhatItHoldsWhenItGoes) {
  uint64_t handle = 0;
  ASSERT_EQ(marshaller->MarshalObject(IThing::iid, facet(), &handle), 0);
  ASSERT_EQ(marshaller->MarshalObject(IOtherFacet::iid, static_cast<IOtherFacet*>(thing.get()), &handle), 0);
  // Two registrations of the same object under different iids hold one reference each. Dropping
  // the marshaller releases both, leaving only `thing`'s reference.
  EXPECT_EQ(thing->references(), 3u);
  marshaller = qorhost::Ref<qorhost::DirectObjectMarshaller>();
  EXPECT_EQ(thing->references(), 1u);
}

}  // namespace
