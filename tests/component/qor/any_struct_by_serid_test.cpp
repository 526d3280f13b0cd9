/*
 * Tests any_struct_t::create_by_serid, which resolves a serialization id to a descriptor through
 * an IMetaInfoProvider and takes over an object already built, together with its allocator.
 * OneDescriptorProvider resolves only plain_descriptor and counts its lookups, so the test can
 * tell whether a lookup happened at all.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "qor/any_struct.h"
#include "qor/interfaces/meta_info.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"

namespace {

struct Plain {
  uint32_t value = 0;
};

// Construct default-constructs in place; the other operations do nothing, and Create returns null.
struct PlainOps final : qor::TypeOps {
  void Construct(void* place, const void*) const override { ::new (place) Plain(); }
  void* Create(const void*, qor::IAllocator*) const override { return nullptr; }
  void Destroy(void*) const override {}
  void CopyAssign(const void*, void*) const override {}
  qor::bool_t MoveAssign(void*, void*) const override { return true; }
};

const PlainOps plain_ops;
const qor::FieldDescriptor no_fields[] = {qor::terminator_field};
// Its serId, 0x0BEEF001, is the only id the provider below resolves.
const qor::StructDescriptor plain_descriptor = {0x0BEEF001, "Plain", sizeof(Plain), no_fields, &plain_ops};

class OneDescriptorProvider final : public qorhost::RefCounted<OneDescriptorProvider, qor::IMetaInfoProvider> {
 public:
  qor::result_t FindDescriptor(uint32_t serId, const qor::StructDescriptor** out) override {
    ++finds;
    // Any other id gives not_found and leaves out untouched.
    if (serId != plain_descriptor.serId) return qor::results::not_found;
    *out = &plain_descriptor;
    return qor::results::ok;
  }
  qor::result_t Reserved4() override { return qor::results::not_implemented; }
  qor::result_t Reserved5() override { return qor::results::not_implemented; }

  unsigned finds = 0;
};

TEST(CreateBySerId, HoldsTheExistingObjectWithItsDescriptorOrNothing) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  auto provider = qorhost::Ref<OneDescriptorProvider>::make();
  // The object sits in a block of the counting allocator, so live_blocks shows whether the holder
  // frees it.
  auto* object = static_cast<Plain*>(allocator->Alloc(sizeof(Plain)));
  ::new (object) Plain{42};
  {
    qor::any_struct_t held = qor::any_struct_t::create_by_serid(
        object, plain_descriptor.serId, qor::objptr_t<qor::IAllocator>(allocator.get()), provider.get());
    EXPECT_EQ(held.object(), object);
    EXPECT_EQ(held.descriptor(), &plain_descriptor);
    EXPECT_EQ(held.allocator(), allocator.get());
    EXPECT_EQ(allocator->references(), 2u) << "the holder's reference; the one handed in is released";
  }
  EXPECT_EQ(allocator->live_blocks(), 0) << "the holder owns the object it was given";

  Plain local;
  // An id the provider does not know leaves the holder empty and without a descriptor.
  const qor::any_struct_t unknown = qor::any_struct_t::create_by_serid(
      &local, 0x0BAD0001, qor::objptr_t<qor::IAllocator>(allocator.get()), provider.get());
  EXPECT_TRUE(unknown.empty());
  EXPECT_EQ(unknown.descriptor(), nullptr);

  const unsigned finds = provider->finds;
  const qor::any_struct_t none = qor::any_struct_t::create_by_serid(
      nullptr, plain_descriptor.serId, qor::objptr_t<qor::IAllocator>(allocator.get()), provider.get());
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(provider->finds, finds) << "a null object is not looked up";
  // Neither empty holder keeps a reference to the allocator, though each was handed one.
  EXPECT_EQ(allocator->references(), 1u);
}

}  // namespace
