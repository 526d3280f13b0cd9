/*
 * Tests any_struct_t, a holder that owns one structure, known only through its StructDescriptor,
 * together with the allocator that made it. Sample counts its live instances, and SampleOps
 * builds, copies and destroys it for the descriptor, so each test can see when a structure is made
 * or destroyed. The fixture's TearDown checks after every test that no Sample, no block and no
 * extra allocator reference remains, which is how the failure cases show that they leak nothing.
 */
#include "qor/any_struct.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"

namespace {

// A structure known only through its descriptor, counting its live instances.
struct Sample {
  // Each constructor increments it and the destructor decrements it, so it counts the instances
  // alive at any moment.
  static inline int live = 0;
  std::string text = "default";
  Sample() { ++live; }
  Sample(const Sample& other) : text(other.text) { ++live; }
  Sample& operator=(const Sample&) = default;
  ~Sample() { --live; }
};

struct SampleOps final : qor::TypeOps {
  void Construct(void* place, const void* source) const override {
    // A null source means default construction; otherwise the source is copy-constructed in place.
    source ? ::new (place) Sample(*static_cast<const Sample*>(source)) : ::new (place) Sample();
  }
  void* Create(const void* source, qor::IAllocator* allocator) const override {
    // Without an allocator, or when Alloc fails, Create returns null and constructs nothing.
    void* const place = allocator ? allocator->Alloc(sizeof(Sample)) : nullptr;
    if (place) Construct(place, source);
    return place;
  }
  void Destroy(void* object) const override { static_cast<Sample*>(object)->~Sample(); }
  void CopyAssign(const void* source, void* target) const override {
    *static_cast<Sample*>(target) = *static_cast<const Sample*>(source);
  }
  qor::bool_t MoveAssign(void* source, void* target) const override {
    *static_cast<Sample*>(target) = std::move(*static_cast<Sample*>(source));
    return true;
  }
};

const SampleOps sample_ops;
const qor::FieldDescriptor no_fields[] = {qor::terminator_field};
const qor::StructDescriptor sample_descriptor = {0x12345678, "Sample", sizeof(Sample), no_fields, &sample_ops};

class AnyStruct : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(Sample::live, 0);
    EXPECT_EQ(allocator_->live_blocks(), 0);
    EXPECT_EQ(allocator_->references(), 1u);
  }
  // Views the holder's object as a Sample; valid only while the holder is not empty.
  Sample& held(const qor::any_struct_t& holder) { return *static_cast<Sample*>(holder.object()); }

  // make starts with one reference, the one TearDown expects to be the only one left.
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

TEST_F(AnyStruct, HoldsADefaultInstanceWithItsDescriptorAndAllocator) {
  // Built from a descriptor and an allocator, the holder allocates a fresh Sample and
  // default-constructs it.
  const qor::any_struct_t holder(&sample_descriptor, allocator_.get());
  ASSERT_FALSE(holder.empty());
  EXPECT_EQ(held(holder).text, "default");
  EXPECT_EQ(holder.descriptor(), &sample_descriptor);
  EXPECT_EQ(holder.allocator(), allocator_.get());
  const qor::anyptr_t view = holder.get_anyptr();
  EXPECT_EQ(view.object, holder.object());
  // The view's serId is the descriptor's, 0x12345678.
  EXPECT_EQ(view.serId, 0x12345678u);
  EXPECT_EQ(view.reserved, 0u);
}

TEST_F(AnyStruct, FailedCreationThrowsAndKeepsNoReference) {
  allocator_->fail_nth_alloc(1);
  // The next allocation fails, so construction throws; TearDown then checks that no allocator
  // reference was kept.
  EXPECT_THROW(qor::any_struct_t(&sample_descriptor, allocator_.get()), std::bad_alloc);
}

TEST_F(AnyStruct, EmptyHolderGivesANullView) {
  const qor::any_struct_t holder;
  const qor::anyptr_t view = holder.get_anyptr();
  EXPECT_EQ(view.object, nullptr);
  EXPECT_EQ(view.serId, 0u);
}

TEST_F(AnyStruct, CopiesAreDeepAndUseTheSourcesAllocator) {
  qor::any_struct_t source(&sample_descriptor, allocator_.get());
  held(source).text = "changed";
  // Copy construction builds a separate Sample through the descriptor, in the source's allocator.
  const qor::any_struct_t copy(source);
  EXPECT_NE(copy.object(), source.object());
  EXPECT_EQ(held(copy).text, "changed");
  EXPECT_EQ(copy.allocator(), allocator_.get());

  auto other = qorhost::Ref<qorhost::CountingAllocator>::make();
  qor::any_struct_t elsewhere;
  // assign with an allocator makes the copy in that allocator instead; assigning an empty holder
  // below gives the block back.
  elsewhere.assign(source, other.get());
  EXPECT_EQ(elsewhere.allocator(), other.get());
  EXPECT_EQ(other->live_blocks(), 1);
  elsewhere = qor::any_struct_t();
  EXPECT_EQ(other->live_blocks(), 0);
}

TEST_F(AnyStruct, CopyWithoutAnyAllocatorFailsAndLeavesTheTarget) {
  Sample unowned;
  qor::any_struct_t source;
  // The source holds a stack object and no allocator, so a copy has nowhere to be made.
  source.reset(&unowned, &sample_descriptor, nullptr);
  qor::any_struct_t target(&sample_descriptor, allocator_.get());
  void* const before = target.object();
  EXPECT_THROW(target.assign(source), std::bad_alloc);
  EXPECT_EQ(target.object(), before);
  EXPECT_THROW(qor::any_struct_t{source}, std::bad_alloc);
}

TEST_F(AnyStruct, CopyOfAnObjectWithoutDescriptorFailsAndLeavesTheTarget) {
  // An object and its allocator, but nothing that says how to copy it.
  qor::any_struct_t undescribed;
  // The block is raw memory with no Sample built in it and no descriptor to copy it by.
  undescribed.reset(allocator_->Alloc(sizeof(Sample)), nullptr, allocator_.get());
  qor::any_struct_t target(&sample_descriptor, allocator_.get());
  held(target).text = "kept";
  const uint64_t allocations = allocator_->allocations();
  // Both copies throw before anything is allocated, so target keeps its text and the allocation
  // count stays the same.
  EXPECT_THROW(target.assign(undescribed), std::bad_alloc);
  EXPECT_THROW(qor::any_struct_t{undescribed}, std::bad_alloc);
  EXPECT_EQ(held(target).text, "kept");
  EXPECT_EQ(allocator_->allocations(), allocations) << "nothing was made";
}

TEST_F(AnyStruct, ResetDestroysWhatItHeldAndReleasesItsAllocator) {
  auto other = qorhost::Ref<qorhost::CountingAllocator>::make();
  qor::any_struct_t holder(&sample_descriptor, other.get());
  EXPECT_EQ(other->references(), 2u);
  void* const fresh = allocator_->Alloc(sizeof(Sample));
  ::new (fresh) Sample();
  static_cast<Sample*>(fresh)->text = "fresh";
  EXPECT_EQ(Sample::live, 2);

  // reset adopts fresh as it is, with no copy, after destroying and freeing what the holder had.
  holder.reset(fresh, &sample_descriptor, allocator_.get());
  EXPECT_EQ(Sample::live, 1) << "the former structure is destroyed";
  EXPECT_EQ(other->live_blocks(), 0) << "and its memory given back";
  EXPECT_EQ(other->references(), 1u) << "its allocator released";
  EXPECT_EQ(holder.object(), fresh);
  EXPECT_EQ(holder.allocator(), allocator_.get());
  EXPECT_EQ(held(holder).text, "fresh");
}

TEST_F(AnyStruct, FailedCopyLeavesTheTargetUnchanged) {
  qor::any_struct_t source(&sample_descriptor, allocator_.get());
  qor::any_struct_t target(&sample_descriptor, allocator_.get());
  held(target).text = "kept";
  allocator_->fail_nth_alloc(1);
  // Failing to allocate the copy leaves target holding its old structure and text.
  EXPECT_THROW(target = source, std::bad_alloc);
  EXPECT_EQ(held(target).text, "kept");
}

TEST_F(AnyStruct, CopyOfAnEmptyHolderEmptiesTheTarget) {
  qor::any_struct_t target(&sample_descriptor, allocator_.get());
  // Assigning an empty holder destroys the target's structure and clears its descriptor too.
  target = qor::any_struct_t();
  EXPECT_TRUE(target.empty());
  EXPECT_EQ(target.descriptor(), nullptr);
}

TEST_F(AnyStruct, MovesTakeAllThreeWords) {
  qor::any_struct_t source(&sample_descriptor, allocator_.get());
  void* const object = source.object();
  // A move takes the object, descriptor and allocator, leaving all three null in the source.
  qor::any_struct_t moved(std::move(source));
  EXPECT_TRUE(source.empty());
  EXPECT_EQ(source.descriptor(), nullptr);
  EXPECT_EQ(source.allocator(), nullptr);
  EXPECT_EQ(moved.object(), object);

  qor::any_struct_t target(&sample_descriptor, allocator_.get());
  EXPECT_EQ(Sample::live, 2);
  // Move assignment destroys the target's former structure and takes the moved object at the same
  // address.
  target = std::move(moved);
  EXPECT_EQ(Sample::live, 1) << "the target's former structure is gone";
  EXPECT_EQ(target.object(), object);
  EXPECT_TRUE(moved.empty());
}

TEST_F(AnyStruct, EmplaceReplacesTheHeldStructure) {
  qor::any_struct_t holder(&sample_descriptor, allocator_.get());
  held(holder).text = "old";
  // emplace destroys the old structure and builds a default one, so the live count stays at 1.
  holder.emplace(&sample_descriptor, allocator_.get());
  EXPECT_EQ(held(holder).text, "default");
  EXPECT_EQ(Sample::live, 1);

  allocator_->fail_nth_alloc(1);
  // When the new structure cannot be allocated, the old one stays in place untouched.
  EXPECT_THROW(holder.emplace(&sample_descriptor, allocator_.get()), std::bad_alloc);
  EXPECT_EQ(held(holder).text, "default");
}

TEST_F(AnyStruct, DestroyObjectFreesButKeepsTheAllocator) {
  qor::any_struct_t holder(&sample_descriptor, allocator_.get());
  // The structure is freed but the allocator reference is kept; the holder's destructor releases
  // it, as TearDown checks.
  holder.destroy_object();
  EXPECT_TRUE(holder.empty());
  EXPECT_EQ(allocator_->live_blocks(), 0);
  EXPECT_EQ(holder.allocator(), allocator_.get());
}

}  // namespace
