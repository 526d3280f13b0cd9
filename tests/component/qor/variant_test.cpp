/*
 * Checks variant_t: which kind each assignment sets, that replacing or resetting the value
 * releases what the old kind owned, that integers widen by their sign, and that a failed copy
 * leaves the variant empty. Counted and CountedOps give any_struct_t a type whose live instances
 * can be counted. After each test, the fixture's TearDown checks that no process heap block,
 * Counted instance or CountingAllocator block is still live.
 */
#include "qor/types/variant.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "qorhost/tracer.h"

namespace {

using qor::types::variant_t;

struct Counted {
  // The number of Counted objects alive; TearDown expects it back at 0.
  static inline int live = 0;
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  ~Counted() { --live; }
};

struct CountedOps final : qor::TypeOps {
  void Construct(void* place, const void*) const override { ::new (place) Counted(); }
  // Takes the block from the given allocator, and constructs a Counted in it only when the
  // allocation succeeded.
  void* Create(const void*, qor::IAllocator* allocator) const override {
    void* const place = allocator->Alloc(sizeof(Counted));
    if (place) Construct(place, nullptr);
    return place;
  }
  void Destroy(void* object) const override { static_cast<Counted*>(object)->~Counted(); }
  void CopyAssign(const void*, void*) const override {}
  qor::bool_t MoveAssign(void*, void*) const override { return true; }
};

const CountedOps counted_ops;
const qor::FieldDescriptor no_fields[] = {qor::terminator_field};
const qor::StructDescriptor counted_descriptor = {0x0C0C0C0C, "Counted", sizeof(Counted), no_fields, &counted_ops};

class Variant : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before_);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(allocator_->live_blocks(), 0);
  }

  // Set when the fixture is built, before the test body runs, so TearDown compares against the
  // count at the start.
  int64_t heap_before_ = hostenv::win32::heap_live_blocks();
  qorhost::Ref<qorhost::CountingAllocator> allocator_ = qorhost::Ref<qorhost::CountingAllocator>::make();
};

TEST_F(Variant, ResetReleasesWhatEachOwningKindHoldsOnce) {
  auto object = qorhost::Ref<qorhost::RecordingTracer>::make();
  const qor::string8_t long_text("a narrow text that needs a heap block");
  const qor::string16_t long_units(u"a UTF-16 text that needs a heap block too");
  const qor::any_struct_t structure(&counted_descriptor, allocator_.get());
  qor::blob_t bytes;
  bytes.resize(64);
  {
    variant_t v;
    EXPECT_EQ(v.kind(), variant_t::empty);
    // Holding an object adds one reference to it, and the next assignment gives that reference
    // back.
    v.assign_object(object.get());
    EXPECT_EQ(v.kind(), 13u);
    EXPECT_EQ(object->references(), 2u);
    v.assign_string8(long_text);
    EXPECT_EQ(object->references(), 1u);
    EXPECT_EQ(v.kind(), 14u);
    EXPECT_EQ(v.as_string8(), long_text);
    v.assign_string16(long_units);
    EXPECT_EQ(v.kind(), 15u);
    EXPECT_EQ(v.as_string16(), long_units);
    v.assign_structure(structure);
    EXPECT_EQ(v.kind(), 17u);
    // The variant holds its own Counted beside the original, and the allocator's reference count
    // has reached three.
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(allocator_->references(), 3u);
    v.assign_bytes(bytes);
    EXPECT_EQ(v.kind(), 0x1007u);
    // Switching to bytes destroys the variant's structure copy.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(v.as_bytes().size(), 64u);
    v.reset();
    EXPECT_EQ(v.kind(), variant_t::empty);
    // Resetting an already empty variant does nothing harmful.
    v.reset();
    v.assign_uint32(7);
    EXPECT_EQ(v.kind(), 9u);
    EXPECT_EQ(v.as_uint32(), 7u);
    v.assign_object(nullptr);
    EXPECT_EQ(v.as_object(), nullptr);
  }
  // Destroying the variant has given back one of the allocator's references.
  EXPECT_EQ(allocator_->references(), 2u);
}

TEST_F(Variant, AssigningItsOwnValueKeepsIt) {
  variant_t v;
  v.assign_string8(qor::string8_t("a narrow text that needs a heap block"));
  // Assigning a reference to the variant's own string must keep the text intact while it is
  // copied.
  v.assign_string8(v.as_string8());
  EXPECT_EQ(v.as_string8(), "a narrow text that needs a heap block");
}

TEST_F(Variant, IntegersKeepTheirKindAndWidenBySign) {
  variant_t v;
  const auto check = [&](uint32_t kind, uint64_t widened) {
    EXPECT_EQ(v.kind(), kind);
    EXPECT_EQ(v.integer(), std::optional<uint64_t>(widened));
  };
  v.assign_integer(int8_t{-2});
  // int8 -2 is sign-extended to 0xFFFFFFFFFFFFFFFE, while the unsigned kinds below, such as uint8
  // 0xFE, are zero-extended.
  check(3, 0xFFFFFFFFFFFFFFFEull);
  v.assign_integer(int16_t{-300});
  check(4, static_cast<uint64_t>(int64_t{-300}));
  v.assign_integer(int32_t{0x7FFFFFFF});
  check(5, 0x7FFFFFFFull);
  v.assign_integer(int64_t{-0x100000000});
  check(6, 0xFFFFFFFF00000000ull);
  v.assign_integer(uint8_t{0xFE});
  check(7, 0xFEull);
  v.assign_integer(uint16_t{0xFFFE});
  check(8, 0xFFFEull);
  v.assign_integer(uint32_t{0xFFFFFFFE});
  check(9, 0xFFFFFFFEull);
  EXPECT_EQ(v.as_uint32(), 0xFFFFFFFEu);
  v.assign_integer(uint64_t{0x123456789ABCDEF0});
  check(10, 0x123456789ABCDEF0ull);

  v.assign_string16(qor::string16_t(u"5"));
  // A kind that is not an integer, even a string of digits, gives nullopt, and so does the empty
  // variant.
  EXPECT_EQ(v.integer(), std::nullopt);
  v.reset();
  EXPECT_EQ(v.integer(), std::nullopt);
}

TEST_F(Variant, ACopyThatThrowsLeavesTheVariantEmpty) {
  variant_t v;
  v.assign_uint32(5);
  const qor::string8_t long_text("a narrow text that needs a heap block");
  // The string copy's heap allocation fails. The variant does not keep the old uint32 5 but ends
  // empty.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_THROW(v.assign_string8(long_text), std::bad_alloc);
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(v.kind(), variant_t::empty);
}

}  // namespace
