/*
 * Tests qor::types::basic_string_t for char, char16_t and char32_t. The string keeps text in 16
 * inline bytes and otherwise takes a block of capacity + 1 units from an abi_v1_allocator, whose
 * source here is a recording or counting allocator or the process heap. When it grows, the string
 * takes twice its capacity or what the text needs, whichever is larger. Copies take the source's
 * allocator, and concatenation takes the left operand's. Appends and inserts may read from the
 * string itself, each limit throws a fixed text, and running out of memory leaves the string as it
 * was.
 */
#include "qor/types/string.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "container_fixtures.h"

namespace {

using qor::abi_v1_allocator;
using qor::string16_t;
using qor::string8_t;
using qor_test::RecordingAllocator;
using qorhost::CountingAllocator;
using qorhost::Ref;

// Repeats the alphabet from first (i % 26), so texts of any length are easy to tell apart.
template <typename CharT>
std::basic_string<CharT> units(size_t n, char first = 'a') {
  std::basic_string<CharT> text;
  for (size_t i = 0; i < n; ++i) text.push_back(static_cast<CharT>(first + i % 26));
  return text;
}

// Copies by data() and size(), so embedded zero units are kept.
template <typename CharT>
std::basic_string<CharT> text_of(const qor::types::basic_string_t<CharT>& s) {
  return std::basic_string<CharT>(s.data(), s.size());
}

template <typename CharT>
class StringOfUnits : public testing::Test {};
using UnitTypes = testing::Types<char, char16_t, char32_t>;
TYPED_TEST_SUITE(StringOfUnits, UnitTypes);

TYPED_TEST(StringOfUnits, StaysInlineUpToTheInlineCapacityThenTakesABlockOfTwiceIt) {
  using string_t = qor::types::basic_string_t<TypeParam>;
  // 16 bytes less one unit for the terminator: 15 char, 7 char16_t or 3 char32_t units.
  const uint32_t inline_capacity = 16 / sizeof(TypeParam) - 1;
  auto recorder = Ref<RecordingAllocator>::make();
  string_t s{abi_v1_allocator(recorder.get())};

  const auto full = units<TypeParam>(inline_capacity);
  s.append(full.data(), inline_capacity);
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.capacity(), inline_capacity);
  EXPECT_TRUE(recorder->requests().empty());

  s.push_back(TypeParam('!'));
  EXPECT_FALSE(s.is_inline());
  // One unit past full doubles the inline capacity: char goes from 15 to 30 and asks for 31 bytes;
  // char16_t goes from 7 to 14 and asks for 15 × 2 = 30 bytes.
  EXPECT_EQ(s.capacity(), 2 * inline_capacity);
  ASSERT_EQ(recorder->requests().size(), 1u);
  EXPECT_EQ(recorder->requests()[0], (2 * inline_capacity + 1) * sizeof(TypeParam));
  EXPECT_EQ(text_of(s), full + TypeParam('!'));
  EXPECT_EQ(s.data()[s.size()], TypeParam());
}

// The constructors that copy a text fill the new string in one step; they must take the
// blocks that appending the text to an empty string takes.
TYPED_TEST(StringOfUnits, ConstructorsFromATextTakeTheBlocksOfAnAppend) {
  using String = qor::types::basic_string_t<TypeParam>;
  constexpr uint32_t inline_capacity = String::inline_capacity;
  // The lengths sit on the inline and doubled limits and on either side of them.
  for (const uint32_t length : {0u, 1u, inline_capacity, inline_capacity + 1, 2 * inline_capacity,
                                2 * inline_capacity + 1, 100u}) {
    SCOPED_TRACE(length);
    const auto text = units<TypeParam>(length);
    String appended;
    appended.append(text.data(), length);
    const String from_pointer(text.data(), size_t{length});
    const String from_terminated(text.c_str());
    const String copy(appended);
    const String piece(copy, 0, length);
    // Pointer-and-length, terminated, copy and sub-range construction must all match the append:
    // 16 char units give a capacity of 30, not 16.
    for (const String* s : {&from_pointer, &from_terminated, &copy, &piece}) {
      EXPECT_EQ(s->capacity(), appended.capacity());
      EXPECT_EQ(s->is_inline(), appended.is_inline());
      EXPECT_EQ(text_of(*s), text);
      EXPECT_EQ(s->data()[length], TypeParam());
    }
  }
  // No units from no text: nothing is read and the string stays empty and terminated.
  String empty(nullptr, size_t{0});
  empty.append(nullptr, 0);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.data()[0], TypeParam());
}

TYPED_TEST(StringOfUnits, HasTheLayoutSharedWithTheOtherModules) {
  using string_t = qor::types::basic_string_t<TypeParam>;
  // The size is fixed across modules: on a 64-bit build, 2 × 8 + 8 + 16 = 40 bytes.
  EXPECT_EQ(sizeof(string_t), 2 * sizeof(void*) + 8 + 16);
  // The limit keeps the block's byte count, terminator included, within 32 bits: 0xFFFFFFFE char
  // units or 0x7FFFFFFE char16_t units.
  EXPECT_EQ(string_t::max_size, 0xFFFFFFFFu / sizeof(TypeParam) - 1);
}

TEST(String, CapacityConstructorIsInlineUpToTheInlineCapacityElseExact) {
  auto recorder = Ref<RecordingAllocator>::make();
  const abi_v1_allocator allocator(recorder.get());

  // 7 char16_t units fit inline, so nothing is requested.
  const string16_t seven(allocator, 7);
  EXPECT_TRUE(seven.is_inline());
  EXPECT_EQ(seven.capacity(), 7u);
  EXPECT_TRUE(recorder->requests().empty());

  // Above the inline capacity the block is exact, with no doubling: 8 units plus the terminator
  // make 9 × 2 = 18 bytes.
  const string16_t eight(allocator, 8);
  EXPECT_FALSE(eight.is_inline());
  EXPECT_EQ(eight.capacity(), 8u);
  EXPECT_EQ(eight.size(), 0u);
  EXPECT_EQ(recorder->requests(), std::vector<uint32_t>{9 * 2});

  const string8_t sixteen(allocator, 16);
  EXPECT_EQ(sixteen.capacity(), 16u);
  // For char, a capacity of 16 asks for 17 bytes.
  EXPECT_EQ(recorder->requests().back(), 17u);
}

struct GrowthCase {
  const char* name;
  uint32_t start_capacity;  // through the capacity constructor
  uint32_t start_size;
  uint32_t appended;
  uint32_t expected_capacity;
};

class StringGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(StringGrowth, TakesTwiceTheCapacityOrWhatIsNeeded) {
  const GrowthCase& c = GetParam();
  string8_t s(abi_v1_allocator(), c.start_capacity);
  s.append(units<char>(c.start_size).c_str());
  s.append(units<char>(c.appended, 'A').c_str());
  // Traces: 15 + 1 doubles to 30; 3 + 40 = 43 beats 30; 40 + 1 doubles to 80; 10 + 100 = 110 beats
  // 80; 19 + 21 = 40 is exactly twice 20, so 40.
  EXPECT_EQ(s.capacity(), c.expected_capacity);
  EXPECT_EQ(s.size(), c.start_size + c.appended);
  EXPECT_EQ(text_of(s), units<char>(c.start_size) + units<char>(c.appended, 'A'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringGrowth,
    testing::Values(GrowthCase{"InlineFitsExactly", 0, 10, 5, 15}, GrowthCase{"InlineDoubles", 0, 15, 1, 30},
                    GrowthCase{"InlineTakesWhatIsNeeded", 0, 3, 40, 43},
                    GrowthCase{"HeapFits", 40, 20, 20, 40}, GrowthCase{"HeapDoubles", 40, 40, 1, 80},
                    GrowthCase{"HeapTakesWhatIsNeeded", 40, 10, 100, 110},
                    GrowthCase{"DoubledCapacityJustSuffices", 20, 19, 21, 40}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(String, AppendsItsOwnTextWhileReallocating) {
  auto counting = Ref<CountingAllocator>::make();
  string8_t s("0123456789", abi_v1_allocator(counting.get()));
  // Twenty units outgrow the 15 inline units and double to 30. The source is the inline buffer
  // that is being left behind.
  s.append(s);  // inline -> heap
  EXPECT_EQ(s, "01234567890123456789");
  EXPECT_EQ(s.capacity(), 30u);

  // 40 > 30 doubles the capacity to 60. The source is the old block, so the old block can be freed
  // only after the copy.
  s.append(s.data(), s.size());  // heap -> larger heap, the old block is the source
  EXPECT_EQ(s, "0123456789012345678901234567890123456789");
  EXPECT_EQ(s.capacity(), 60u);

  // 45 ≤ 60 fits without growing. Only one live block shows that each old block was freed.
  s.append(s.begin() + 35, s.end());  // a piece of itself, fits
  EXPECT_EQ(s, "012345678901234567890123456789012345678956789");
  EXPECT_EQ(counting->live_blocks(), 1);
}

TEST(String, InsertsAtThePositionAlsoFromItself) {
  string16_t s(u"world");
  s.insert(0, u"hello ");
  EXPECT_EQ(s, u"hello world");
  s.insert(5, u",");
  EXPECT_EQ(s, u"hello, world");
  // The source shifts as the insert opens the gap at 0, yet the five units copied must be "world"
  // as it was before the insert.
  s.insert(0, s.data() + 7, 5);
  EXPECT_EQ(s, u"worldhello, world");
  EXPECT_EQ(s.capacity(), 28u);  // 14 after the first insert, doubled by the third
  // The view covers the whole string, which grows from 17 to 34 units past its capacity of 28.
  s.insert(s.size(), s.view());
  EXPECT_EQ(s, u"worldhello, worldworldhello, world");
}

TEST(String, CopyTakesTheSourceAllocatorAndGrowsByTheAppendRule) {
  auto counting = Ref<CountingAllocator>::make();
  const string8_t source(units<char>(20).c_str(), abi_v1_allocator(counting.get()));
  const string8_t copy(source);
  EXPECT_EQ(copy.get_allocator(), source.get_allocator());
  // The copy grows the way an append to an empty string does: 20 > 15 doubles to 30.
  EXPECT_EQ(copy.capacity(), 30u);
  EXPECT_EQ(copy, source);
  EXPECT_EQ(counting->live_blocks(), 2);
  // Three references: counting itself and one for each string's allocator.
  EXPECT_EQ(counting->references(), 3u);
}

TEST(String, CopyAssignmentAcrossAllocatorsTakesTheSourceAllocator) {
  auto first = Ref<CountingAllocator>::make();
  auto second = Ref<CountingAllocator>::make();
  string8_t target(units<char>(40).c_str(), abi_v1_allocator(first.get()));
  const string8_t source(units<char>(20, 'A').c_str(), abi_v1_allocator(second.get()));

  // The target gives up its block and its reference to first and takes second, which now holds
  // both strings' blocks.
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(target.get_allocator(), source.get_allocator());
  EXPECT_EQ(first->live_blocks(), 0);
  EXPECT_EQ(first->references(), 1u);
  EXPECT_EQ(second->live_blocks(), 2);
}

TEST(String, CopyAssignmentWithTheSameAllocatorReusesABlockLargeEnough) {
  auto counting = Ref<CountingAllocator>::make();
  const abi_v1_allocator allocator(counting.get());
  string8_t target(units<char>(40).c_str(), allocator);
  const char* const block = target.data();

  const string8_t shorter(units<char>(30, 'A').c_str(), allocator);
  // 30 fits in the target's 40-unit block, so the block and its capacity are kept.
  target = shorter;
  EXPECT_EQ(target.data(), block);
  EXPECT_EQ(target, shorter);
  EXPECT_EQ(target.capacity(), 40u);

  const string8_t longer(units<char>(50, 'B').c_str(), allocator);
  // 50 > 40 doubles to 80 in a new block. target, shorter and longer each hold one block.
  target = longer;
  EXPECT_NE(target.data(), block);
  EXPECT_EQ(target.capacity(), 80u);
  EXPECT_EQ(target, longer);
  EXPECT_EQ(counting->live_blocks(), 3);
}

TEST(String, CopyAssignmentAcrossAllocatorsThatRunsOutOfMemoryKeepsTheTarget) {
  auto mine = Ref<CountingAllocator>::make();
  auto theirs = Ref<CountingAllocator>::make();
  string8_t target(units<char>(20).c_str(), abi_v1_allocator(mine.get()));
  const char* const block = target.data();
  const string8_t source(units<char>(40, 'A').c_str(), abi_v1_allocator(theirs.get()));

  theirs->fail_nth_alloc(1);
  // The new block from theirs fails, so the target keeps its text, its block and its own
  // allocator. theirs holds only source's block.
  EXPECT_THROW(target = source, std::bad_alloc);
  EXPECT_EQ(target, units<char>(20).c_str());
  EXPECT_EQ(target.data(), block);
  EXPECT_EQ(target.get_allocator().get(), mine.get());
  EXPECT_EQ(theirs->live_blocks(), 1);
}

TEST(String, MoveTakesTheBlockOrCopiesTheInlineText) {
  auto counting = Ref<CountingAllocator>::make();
  const abi_v1_allocator allocator(counting.get());

  string8_t long_source(units<char>(20).c_str(), allocator);
  const char* const block = long_source.data();
  // The moved-from string is left empty and inline, with its allocator unchanged.
  const string8_t moved(std::move(long_source));
  EXPECT_EQ(moved.data(), block);
  EXPECT_TRUE(long_source.is_inline());
  EXPECT_TRUE(long_source.empty());
  EXPECT_EQ(long_source.get_allocator(), allocator);

  string8_t short_source("short", allocator);
  // Inline text has no block to hand over, so it is copied.
  const string8_t moved_short(std::move(short_source));
  EXPECT_TRUE(moved_short.is_inline());
  EXPECT_EQ(moved_short, "short");
  EXPECT_TRUE(short_source.empty());

  auto other = Ref<CountingAllocator>::make();
  string8_t target(units<char>(30).c_str(), abi_v1_allocator(other.get()));
  string8_t source(units<char>(25, 'A').c_str(), allocator);
  const char* const source_block = source.data();
  // Move assignment across allocators takes the source's block and allocator and frees the
  // target's block in other.
  target = std::move(source);
  EXPECT_EQ(target.data(), source_block);
  EXPECT_EQ(target.get_allocator(), allocator);
  EXPECT_EQ(target, units<char>(25, 'A').c_str());
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(source.is_inline());
  EXPECT_EQ(other->live_blocks(), 0);
}

TEST(String, SwapExchangesBlocksAllocatorsAndInlineTexts) {
  auto first = Ref<CountingAllocator>::make();
  auto second = Ref<CountingAllocator>::make();
  const auto long_a = units<char>(20);
  const auto long_b = units<char>(30, 'A');
  struct Case {
    std::string a, b;
  };
  // The cases cover inline with inline, inline with heap, heap with inline and heap with heap.
  for (const Case& c : {Case{"one", "two"}, Case{"inline", long_b}, Case{long_a, "inline"}, Case{long_a, long_b}}) {
    SCOPED_TRACE(c.a + " <-> " + c.b);
    string8_t a(c.a.c_str(), abi_v1_allocator(first.get()));
    string8_t b(c.b.c_str(), abi_v1_allocator(second.get()));
    const char* const block_a = a.is_inline() ? nullptr : a.data();
    const char* const block_b = b.is_inline() ? nullptr : b.data();
    const uint32_t capacity_a = a.capacity();
    const uint32_t capacity_b = b.capacity();
    a.swap(b);
    EXPECT_EQ(a.capacity(), capacity_b);
    EXPECT_EQ(b.capacity(), capacity_a);
    EXPECT_EQ(a, c.b.c_str());
    EXPECT_EQ(b, c.a.c_str());
    EXPECT_EQ(a.get_allocator().get(), second.get());
    EXPECT_EQ(b.get_allocator().get(), first.get());
    EXPECT_EQ(a.is_inline(), block_b == nullptr);
    EXPECT_EQ(b.is_inline(), block_a == nullptr);
    if (block_b) {
      EXPECT_EQ(a.data(), block_b);
    }
    if (block_a) {
      EXPECT_EQ(b.data(), block_a);
    }
    // Each side fills what it took over before it grows, without writing past its buffer.
    for (const auto& [side, text] : {std::pair{&a, c.b}, std::pair{&b, c.a}}) {
      std::string expected = text;
      const uint32_t taken = side->capacity();
      while (side->capacity() == taken) {
        side->push_back('+');
        expected.push_back('+');
      }
      EXPECT_EQ(side->size(), taken + 1);
      EXPECT_EQ(*side, expected.c_str());
    }
  }
  EXPECT_EQ(first->live_blocks(), 0);
  EXPECT_EQ(second->live_blocks(), 0);
}

TEST(String, ResizeFillsGrowsAndShrinksWithoutGivingUpTheBlock) {
  string8_t s("abc");
  // 6 units still fit inline.
  s.resize(6, 'x');
  EXPECT_EQ(s, "abcxxx");
  // 20 > 15 doubles to 30.
  s.resize(20, 'y');
  EXPECT_EQ(s, "abcxxxyyyyyyyyyyyyyy");
  EXPECT_EQ(s.capacity(), 30u);
  // Shrinking keeps the block and its capacity.
  s.resize(2);
  EXPECT_EQ(s, "ab");
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.capacity(), 30u);

  string16_t zeros(u"ab");
  // Without a fill unit, the new units are zero.
  zeros.resize(4);
  EXPECT_EQ(std::u16string(zeros.data(), zeros.size()), std::u16string(u"ab\0\0", 4));

  // 31 > 30 doubles to 60; reserving less than the capacity changes nothing.
  s.reserve(31);
  EXPECT_EQ(s.capacity(), 60u);
  EXPECT_EQ(s, "ab");
  s.reserve(10);
  EXPECT_EQ(s.capacity(), 60u);
}

TEST(String, SubRangeConstructorCutsTheCountAtTheEnd) {
  const string8_t source("framework");
  // The count is cut to what remains: from 5 in "framework" only 4 units remain. A position equal
  // to the size gives an empty string.
  EXPECT_EQ(string8_t(source, 5, 100), "work");
  EXPECT_EQ(string8_t(source, 0, 5), "frame");
  EXPECT_EQ(string8_t(source, 9, 1), "");
}

TEST(String, ConcatenationKeepsTheLeftOperandsAllocator) {
  auto counting = Ref<CountingAllocator>::make();
  const string8_t left("left ", abi_v1_allocator(counting.get()));
  // The result uses the left operand's allocator; the left operand itself is unchanged.
  const string8_t joined = left + "and right, long enough for a block";
  EXPECT_EQ(joined, "left and right, long enough for a block");
  EXPECT_EQ(joined.get_allocator(), left.get_allocator());
  EXPECT_EQ(left + string8_t("x"), "left x");
  EXPECT_EQ(left, "left ");
}

TEST(String, TryAssignNeverThrowsAndTakesAnExactBlock) {
  auto counting = Ref<CountingAllocator>::make();
  string8_t s("short", abi_v1_allocator(counting.get()));
  const std::string long_text = units<char>(40);

  // try_assign takes an exact block, 20 units here, not a doubled one.
  EXPECT_TRUE(s.try_assign(long_text.data(), long_text.data() + 20));
  EXPECT_EQ(s.capacity(), 20u);
  EXPECT_EQ(s, long_text.substr(0, 20).c_str());

  counting->fail_nth_alloc(1);
  // The failed allocation returns false and leaves the text and capacity as they were.
  EXPECT_FALSE(s.try_assign(long_text.data(), long_text.data() + 40));
  EXPECT_EQ(s, long_text.substr(0, 20).c_str());
  EXPECT_EQ(s.capacity(), 20u);

  // 10 units fit in the existing 20-unit block.
  EXPECT_TRUE(s.try_assign(long_text.data() + 30, long_text.data() + 40));
  EXPECT_EQ(s, long_text.substr(30).c_str());
  EXPECT_EQ(s.capacity(), 20u);

  const qor_test::ReservedRegion region(0x100000000ull);
  // A range of 0xFFFFFFFF units is over max_size, so try_assign returns false and allocates
  // nothing.
  EXPECT_FALSE(s.try_assign(region.begin<char>(), region.begin<char>() + 0xFFFFFFFFull));
  EXPECT_EQ(s, long_text.substr(30).c_str());
  EXPECT_EQ(counting->live_blocks(), 1);
}

TEST(String, ComparesUnitsUnsigned) {
  struct Case {
    std::string a, b;
    int expected;
  };
  for (const Case& c : {Case{"abc", "abc", 0}, Case{"ab", "abc", -1}, Case{"abc", "ab", 1}, Case{"", "", 0},
                        Case{"abd", "abc", 1}, Case{"\x7f", "\x80", -1}, Case{"\xff", "a", 1}}) {
    // compare answers -1, 0 or 1. Units compare as unsigned, so "\x80" sorts after "\x7f" and
    // "\xff" after "a" even where char is signed, and a shorter prefix sorts first.
    EXPECT_EQ(string8_t(c.a.c_str()).compare(c.b.c_str()), c.expected) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(string16_t(u"\xFFFF").compare(u"\x0100"), 1);
  EXPECT_EQ(string16_t(u"a").compare(u"a\x8000"), -1);
  EXPECT_LT(string16_t(u"alpha"), string16_t(u"beta"));
}

TEST(String, DoublingStopsAtTheSizeLimit) {
  // Twice this capacity in units would need more than 32 bits of bytes.
  auto recorder = Ref<RecordingAllocator>::make();
  // Doubling 0x40000000 would give 0x80000000 units, so the capacity stops at max_size,
  // 0x7FFFFFFE, and the request is (0x7FFFFFFE + 1) × 2 = 0xFFFFFFFE bytes.
  string16_t s(abi_v1_allocator(recorder.get()), 0x40000000);
  s.reserve(0x40000001);
  EXPECT_EQ(s.capacity(), string16_t::max_size);
  EXPECT_EQ(recorder->requests().back(), (string16_t::max_size + 1) * 2);
  EXPECT_TRUE(s.empty());
}

// Length and position checks come before any memory is touched, so huge counts are safe here.
struct FailureCase {
  const char* name;
  std::function<void()> operation;
  const char* text;
  bool out_of_range;
};

TEST(String, LimitsThrowTheirExactTexts) {
  const qor_test::ReservedRegion region(0x100000000ull);
  const char* const text = region.begin<char>();
  const char16_t* const units16 = region.begin<char16_t>();
  // Each count is one past what the string can hold, for example 1 + max_size for the appends and
  // 2 + (max_size − 1) for the gap. Only a sub-range starting past the end, 4 in "abc", throws
  // out_of_range.
  const std::vector<FailureCase> cases = {
      {"append", [&] { string8_t("a").append(text, string8_t::max_size); }, "qor::basic_string_t::reserve_extra()", false},
      {"reserve", [] { string16_t(u"a").reserve_extra(string16_t::max_size); }, "qor::basic_string_t::reserve_extra()", false},
      {"assign", [&] { string8_t("a").assign(text, string8_t::max_size + 1); }, "qor::basic_string_t::resize_extra_at", false},
      {"gap", [] { string16_t(u"ab").resize_extra_at(1, string16_t::max_size - 1); }, "qor::basic_string_t::resize_extra_at", false},
      {"insert", [&] { string16_t(u"a").insert(0, units16, string16_t::max_size); }, "qor::basic_string_t::insert", false},
      {"constructor", [&] { string8_t(text, size_t{string8_t::max_size} + 1); }, "qor::basic_string_t constructor", false},
      {"capacity constructor", [] { string16_t(abi_v1_allocator(), size_t{string16_t::max_size} + 1); }, "qor::basic_string_t constructor", false},
      {"fill constructor", [] { string16_t(size_t{string16_t::max_size} + 1, u'x'); }, "qor::basic_string_t fill constructor", false},
      {"sub-range", [] { string8_t(string8_t("abc"), 4, 1); }, "qor::basic_string_t::append()", true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.operation();
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_FALSE(c.out_of_range);
      EXPECT_STREQ(e.what(), c.text);
    } catch (const std::out_of_range& e) {
      EXPECT_TRUE(c.out_of_range);
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// Out of memory from either source: std::bad_alloc, the string as it was, nothing leaked.
template <typename Source>
class StringOutOfMemory : public testing::Test {
 protected:
  // Each typed test gets its own source, which supplies the allocator handle, a one-shot
  // allocation failure and a live-block count.
  Source source;
};
using Sources = testing::Types<qor_test::HostAllocatorSource, qor_test::ProcessHeapSource>;
TYPED_TEST_SUITE(StringOutOfMemory, Sources, qor_test::SourceNames);

TYPED_TEST(StringOutOfMemory, LeavesTheStringUnchanged) {
  using operation_t = std::function<void(string8_t&, const string8_t&)>;
  // Every operation needs a new block. "inline text" doubled to itself is 22 > 15, and a 20-unit
  // start sits in a 30-unit block that doubling to 40 outgrows; the 100-unit text and 200 are
  // larger than either.
  const std::vector<std::pair<const char*, operation_t>> operations = {
      {"append", [](string8_t& s, const string8_t& text) { s.append(text); }},
      {"append itself", [](string8_t& s, const string8_t&) { s.append(s); }},
      {"reserve", [](string8_t& s, const string8_t&) { s.reserve(200); }},
      {"resize", [](string8_t& s, const string8_t&) { s.resize(200, 'z'); }},
      {"insert", [](string8_t& s, const string8_t& text) { s.insert(0, text); }},
      {"assign", [](string8_t& s, const string8_t& text) { s.assign(text); }},
      {"copy assignment", [](string8_t& s, const string8_t& text) { s = text; }},
  };
  // Each start outgrows its capacity by appending itself.
  for (const std::string& start : {std::string("inline text"), units<char>(20)}) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(std::string(name) + " on " + start);
      const int64_t live_before = this->source.live_blocks();
      {
        const string8_t text(units<char>(100).c_str(), this->source.handle());
        string8_t s(start.c_str(), this->source.handle());
        const char* const data = s.data();
        const uint32_t capacity = s.capacity();
        // The failure is armed only after both strings exist, so only the operation's own
        // allocation fails.
        this->source.fail_next_allocation();
        EXPECT_THROW(operation(s, text), std::bad_alloc);
        this->source.disarm();
        EXPECT_EQ(s, start.c_str());
        EXPECT_EQ(s.data(), data);
        EXPECT_EQ(s.capacity(), capacity);
      }
      // Once the scope ends, every block taken inside it, including text's, must be freed again.
      EXPECT_EQ(this->source.live_blocks(), live_before);
    }
  }
}

TYPED_TEST(StringOutOfMemory, ConstructorsThrowAndLeakNothing) {
  const int64_t live_before = this->source.live_blocks();
  const string8_t source(units<char>(20).c_str(), this->source.handle());
  // Each construction needs one block: 20 > 15, or 100 units.
  const std::vector<std::pair<const char*, std::function<void()>>> constructions = {
      {"copy", [&] { string8_t copy(source); }},
      {"text", [&] { string8_t s(units<char>(20).c_str(), this->source.handle()); }},
      {"capacity", [&] { string8_t s(this->source.handle(), 100); }},
      {"fill", [&] { string8_t s(100, 'x', this->source.handle()); }},
  };
  for (const auto& [name, construct] : constructions) {
    SCOPED_TRACE(name);
    this->source.fail_next_allocation();
    EXPECT_THROW(construct(), std::bad_alloc);
    this->source.disarm();
  }
  // Only source's block is left, so no failed construction leaked.
  EXPECT_EQ(this->source.live_blocks(), live_before + 1);
}

}  // namespace
