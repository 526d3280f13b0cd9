// The accessors of vector fields: sizes, element access, element descriptors and the growth
// rule of Resize.
#include <gtest/gtest.h>

#include "hostenv/win32_controls.h"
#include "record_support.h"
#include "schema/structures.h"

namespace {

namespace dsc = dremo_settings_compatibility;

// The accessor of a structure's field, found through the schema.
const qor::VectorAccessor* accessor_of(uint32_t serId, int row) {
  // Looks the structure up by its serId and returns the accessor of the field at index row of its
  // field table.
  return schema_test::Find(serId)->fields[row].accessor();
}

const qor::VectorAccessor* profiles_accessor() { return accessor_of(0xe89d6c5b, 1); }  // vector of ProfileInfo
const qor::VectorAccessor* numbers_accessor() { return accessor_of(0x298d5c36, 0); }   // vector of uint32_t

TEST(VectorAccessor, ResizesVectorsOfStructuresWithTheirDefaults) {
  dsc::SettingsInfo info;
  const qor::VectorAccessor* const accessor = profiles_accessor();
  // Resize answers 0 on success, and each new element starts with the ProfileInfo defaults, which
  // is why required is true and installed false.
  ASSERT_EQ(accessor->Resize(&info.dependentProfiles, 3), 0);
  ASSERT_EQ(info.dependentProfiles.size(), 3u);
  for (const auto& profile : info.dependentProfiles) {
    EXPECT_TRUE(profile.required);
    EXPECT_FALSE(profile.installed);
  }
  info.dependentProfiles[0].name = "first";
  // Shrinking keeps the elements that remain, so the name written into the first one survives.
  ASSERT_EQ(accessor->Resize(&info.dependentProfiles, 1), 0);
  ASSERT_EQ(info.dependentProfiles.size(), 1u);
  EXPECT_EQ(info.dependentProfiles[0].name, "first");
}

TEST(VectorAccessor, GrowsByTheFrameworkRule) {
  const qor::VectorAccessor* const accessor = numbers_accessor();
  const struct {
    uint32_t from;
    uint32_t to;
    uint32_t capacity;
  } cases[] = {{0, 1, 4}, {4, 5, 8}, {4, 9, 9}, {6, 7, 12}};
  for (const auto& c : cases) {
    qor::vector_t<uint32_t> numbers;
    ASSERT_EQ(accessor->Resize(&numbers, c.from), 0);
    if (c.from > 0) {
      // The first Resize from an empty vector gives a capacity of at least 4, or exactly the size
      // when it is larger.
      ASSERT_EQ(numbers.capacity(), c.from < 4 ? 4u : c.from);
    }
    ASSERT_EQ(accessor->Resize(&numbers, c.to), 0);
    EXPECT_EQ(numbers.size(), c.to);
    EXPECT_EQ(numbers.capacity(), c.capacity) << c.from << " -> " << c.to;
    // The element added last is zero-initialised.
    EXPECT_EQ(numbers[c.to - 1], 0u);
  }
}

TEST(VectorAccessor, FailedResizeLeavesTheVectorAsItWas) {
  const qor::VectorAccessor* const accessor = numbers_accessor();
  qor::vector_t<uint32_t> numbers{1, 2, 3, 4};
  // A size this large is refused as invalid_size, and the vector keeps its four elements.
  EXPECT_EQ(accessor->Resize(&numbers, 0x40000000), qor::results::invalid_size);
  EXPECT_EQ(numbers.size(), 4u);

  // Growing from 4 to 5 needs a new heap block; failing it must give out_of_memory without
  // touching the contents.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(accessor->Resize(&numbers, 5), qor::results::out_of_memory);
  hostenv::win32::heap_fail_nth_allocation(0);
  EXPECT_EQ(numbers, (qor::vector_t<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(accessor->Resize(nullptr, 1), qor::results::invalid_argument);
}

TEST(VectorAccessor, ReachesElementsUpToTheEnd) {
  const qor::VectorAccessor* const accessor = numbers_accessor();
  qor::vector_t<uint32_t> numbers{7, 8};
  uint32_t size = 0;
  EXPECT_EQ(accessor->Size(&numbers, &size), 0);
  EXPECT_EQ(size, 2u);
  void* element = nullptr;
  EXPECT_EQ(accessor->At(&numbers, 1, &element), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(element), 8u);

  // The output pointer is preset so that a failing At can be shown to leave it unwritten.
  void* const untouched = &size;
  element = untouched;
  // Index 2 equals the size, so it is already out of range.
  EXPECT_EQ(accessor->At(&numbers, 2, &element), qor::results::invalid_argument);
  EXPECT_EQ(element, untouched);
  qor::vector_t<uint32_t> empty;
  EXPECT_EQ(accessor->At(&empty, 0, &element), qor::results::invalid_argument);
  EXPECT_EQ(element, untouched);
  EXPECT_EQ(accessor->Size(nullptr, &size), qor::results::invalid_argument);
  EXPECT_EQ(accessor->Size(&numbers, nullptr), qor::results::invalid_argument);
  EXPECT_EQ(accessor->At(&numbers, 0, nullptr), qor::results::invalid_argument);
}

TEST(VectorAccessor, DescribesItsElements) {
  const struct {
    const char* vector;
    const qor::VectorAccessor* accessor;
    uint32_t element_size;
    const qor::StructDescriptor* element;
  } cases[] = {
      {"blob", accessor_of(0x32189f19, 0), 1, nullptr},
      {"uint32_t", numbers_accessor(), 4, nullptr},
      {"qor::string16_t", accessor_of(0x36e148c6, 0), sizeof(qor::string16_t), nullptr},
      {"qor::any_struct_t", accessor_of(0x84d0076e, 0), sizeof(qor::any_struct_t), nullptr},
      {"ProfileInfo", profiles_accessor(), sizeof(dsc::ProfileInfo), schema_test::Find(0x42d08603)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    uint32_t size = 0;
    EXPECT_EQ(c.accessor->ElementSize(&size), 0);
    EXPECT_EQ(size, c.element_size);
    // The output starts as a non-null descriptor, so the not_found cases prove the accessor
    // overwrites it with nullptr.
    const qor::StructDescriptor* element = schema_test::Find(0xa0fc73cf);
    // Only a vector of schema structures has an element descriptor; blobs, numbers, strings and
    // any_struct_t answer not_found.
    EXPECT_EQ(c.accessor->ElementDescriptor(&element), c.element ? 0 : qor::results::not_found);
    EXPECT_EQ(element, c.element);
    EXPECT_EQ(c.accessor->ElementDescriptor(nullptr), qor::results::invalid_argument);
    EXPECT_EQ(c.accessor->ElementSize(nullptr), qor::results::invalid_argument);
  }
}

}  // namespace
