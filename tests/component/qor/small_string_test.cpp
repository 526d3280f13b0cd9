/*
 * Tests small_string_t and small_u16string_t, which keep short text inside the object and move
 * longer text to process-heap blocks, counted with heap_live_blocks. In inline mode, byte 11 (or,
 * for the u16 form, the 16-bit word at byte 10) holds the number of free units, so a full string
 * stores zero there, and that zero ends the text. In heap mode, byte 11 has its 0x80 bit set. The
 * tests pin the growth capacities, inserts whose source is the string itself, block ownership
 * through copy, move and swap, and failed growth that leaves the text as it was.
 */
#include "qor/detail/small_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "hostenv/win32_controls.h"

namespace {

using qor::detail::small_string_t;
using qor::detail::small_u16string_t;
using hostenv::win32::heap_fail_nth_allocation;
using hostenv::win32::heap_live_blocks;

// Copying the object's bytes reads its layout without touching it through another type.
template <typename Small>
unsigned char byte_at(const Small& s, size_t i) {
  unsigned char bytes[sizeof(Small)];
  std::memcpy(bytes, &s, sizeof(Small));
  return bytes[i];
}

TEST(SmallString, KeepsElevenCharactersInlineWithTheRemainingCountInByteEleven) {
  // No inline string may allocate, so the live-block count must not change.
  const int64_t live = heap_live_blocks();
  for (uint32_t n = 0; n <= 11; ++n) {
    SCOPED_TRACE(n);
    const std::string text(n, 'x');
    const small_string_t s(text);
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s.capacity(), 11u);
    // The stored value is the free count: n = 3 stores 8, n = 11 stores 0.
    EXPECT_EQ(byte_at(s, 11), 11 - n);
    EXPECT_EQ(s.c_str(), text);  // terminated, by byte 11 itself when full
    // data() equal to the object's address shows that inline text starts at byte 0.
    EXPECT_EQ(static_cast<const void*>(s.data()), static_cast<const void*>(&s));
  }
  EXPECT_EQ(heap_live_blocks(), live);
}

TEST(SmallU16String, KeepsFiveUnitsInlineWithTheRemainingCountInTheWordAtByteTen) {
  for (uint32_t n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const std::u16string text(n, u'\x263A');
    const small_u16string_t s(text);
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(s.capacity(), 5u);
    // The free count is a little-endian word made from bytes 10 and 11: n = 2 stores 3.
    EXPECT_EQ(byte_at(s, 10) | byte_at(s, 11) << 8, static_cast<int>(5 - n));
    EXPECT_EQ(std::u16string_view(s.c_str()), text);
  }
}

struct GrowthCase {
  const char* name;
  uint32_t start;
  uint32_t added;
  uint32_t expected_capacity;
};

class SmallStringGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(SmallStringGrowth, AllocatesFromTheProcessHeap) {
  const GrowthCase& c = GetParam();
  const int64_t live = heap_live_blocks();
  {
    small_string_t s(std::string(c.start, 'a'));
    s.append(c.added, 'b');
    EXPECT_FALSE(s.is_inline());
    // The 0x80 bit of byte 11 marks heap mode.
    EXPECT_NE(byte_at(s, 11) & 0x80, 0);
    // By the rule above, 11 + 1 doubles to 22, takes a 24-unit block and holds 23. From 31 units
    // (a 20-unit start), adding 40 reaches 31, so it takes 71 and a 72-unit block.
    EXPECT_EQ(s.capacity(), c.expected_capacity);
    EXPECT_EQ(s.view(), std::string(c.start, 'a') + std::string(c.added, 'b'));
    EXPECT_EQ(s.c_str()[s.size()], '\0');
    // A heap string owns exactly one block, and it is freed when the string ends.
    EXPECT_EQ(heap_live_blocks(), live + 1);
  }
  EXPECT_EQ(heap_live_blocks(), live);
}

// Capacity: twice the old one unless n reaches it, then old + n; the block is that plus 2,
// rounded down to even, and holds one unit less than its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmallStringGrowth,
    testing::Values(GrowthCase{"FullInlinePlusOneDoubles", 11, 1, 23}, GrowthCase{"EmptyPlusTwelve", 0, 12, 23},
                    GrowthCase{"FivePlusTenDoubles", 5, 10, 23}, GrowthCase{"EmptyPlusTwenty", 0, 20, 31},
                    GrowthCase{"HeapDoubles", 20, 12, 63}, GrowthCase{"HeapPlusAtLeastItsCapacity", 20, 40, 71}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(SmallString, InsertsAtAPositionAlsoFromItself) {
  small_string_t s(std::string_view("held inline"));
  // "held inline" fills all 11 inline units, so this insert moves the text to the heap: 5 < 11
  // doubles the capacity to 23.
  s.insert(5, "text ", 5);
  EXPECT_EQ(s.view(), "held text inline");
  s.insert(0, 3, '-');
  EXPECT_EQ(s.view(), "---held text inline");
  // The source lies inside the string's own buffer, and the tail it copies from is still valid
  // while the insert writes.
  s.insert(s.size(), s.data() + 3, 4);
  EXPECT_EQ(s.view(), "---held text inlineheld");
  // 24 units outgrow the 23-unit block, so push_back grows the string again.
  s.push_back('!');
  EXPECT_EQ(s.view(), "---held text inlineheld!");
  // Any position up to size() is allowed; one past size() throws.
  EXPECT_THROW(s.insert(s.size() + 1, "x", 1), std::out_of_range);
  s.clear();
  EXPECT_TRUE(s.empty());
  // clear() keeps a terminator at position 0.
  EXPECT_EQ(s.c_str()[0], '\0');
}

TEST(SmallU16String, GrowsInUnits) {
  small_u16string_t s(std::u16string_view(u"fünf!"));
  s.push_back(u'6');
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.capacity(), 11u);  // 2 x 5 units, a block of 12 units
  EXPECT_EQ(std::u16string_view(s.c_str()), u"fünf!6");
}

TEST(SmallString, CopiesMovesAndSwapsBothModes) {
  const int64_t live = heap_live_blocks();
  {
    small_string_t heap_text(std::string_view("long enough for the heap"));
    small_string_t inline_text(std::string_view("short"));
    const small_string_t copy(heap_text);
    EXPECT_EQ(copy.view(), heap_text.view());
    // A copy takes a block of its own.
    EXPECT_NE(copy.data(), heap_text.data());

    const char* const block = heap_text.data();
    // Moving hands over the block itself and leaves the source empty and inline.
    small_string_t moved(std::move(heap_text));
    EXPECT_EQ(moved.data(), block);
    EXPECT_TRUE(heap_text.empty());
    EXPECT_TRUE(heap_text.is_inline());

    // Swapping a heap string with an inline one moves the block to the other object.
    moved.swap(inline_text);
    EXPECT_EQ(moved.view(), "short");
    EXPECT_TRUE(moved.is_inline());
    EXPECT_EQ(inline_text.data(), block);

    inline_text = copy;
    EXPECT_EQ(inline_text.view(), "long enough for the heap");
    moved = std::move(inline_text);
    EXPECT_EQ(moved.view(), "long enough for the heap");
    // Exactly two blocks are live here, owned by copy and moved.
    EXPECT_EQ(heap_live_blocks(), live + 2);
  }
  EXPECT_EQ(heap_live_blocks(), live);
}

TEST(SmallString, FailedGrowthThrowsBadAllocAndKeepsTheText) {
  const int64_t live = heap_live_blocks();
  for (const std::string& start : {std::string("inline"), std::string(30, 'h')}) {
    SCOPED_TRACE(start);
    small_string_t s(start);
    const char* const data = s.data();
    // Makes the next heap allocation fail; passing 0 on the line after turns the failure off.
    heap_fail_nth_allocation(1);
    EXPECT_THROW(s.append(100, 'x'), std::bad_alloc);
    heap_fail_nth_allocation(0);
    EXPECT_EQ(s.view(), start);
    // The same data pointer shows that the old buffer, inline or heap, was kept and not replaced.
    EXPECT_EQ(s.data(), data);
  }
  small_string_t s(std::string_view("text"));
  // A size past the limit throws bad_alloc before anything is allocated.
  EXPECT_THROW(s.append(0xFFFFFFFDu - 3, 'x'), std::bad_alloc);  // beyond the size limit
  EXPECT_EQ(s.view(), "text");
  EXPECT_EQ(heap_live_blocks(), live);
}

}  // namespace
