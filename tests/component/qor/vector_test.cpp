/*
 * Checks qor::vector_t: how much capacity each growth takes, its layout and size limits, which
 * allocator copies and moves carry, and that failing copies or allocations leave the vector as it
 * was and leak nothing. Probe counts its live instances, records the order of destruction and can
 * be told to fail its nth copy, and CopiedProbe routes its moves through that same copy. Allocator
 * doubles count blocks, references or requested sizes. ProbeTest resets Probe's counters before
 * each test and afterwards checks that no Probe is alive.
 */
#include "qor/types/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "container_fixtures.h"
#include "hostenv/win32_controls.h"
#include "qor/types/string.h"

namespace {

using qor::abi_v1_allocator;
using qor_test::RecordingAllocator;
using qorhost::CountingAllocator;
using qorhost::Ref;

// An element that counts its instances, logs its destruction and can be told to fail a copy.
struct Probe {
  static inline int live = 0;
  static inline int copies_until_failure = 0;  // 0: copies never fail
  static inline std::vector<int> destroyed;

  int id;

  Probe(int value = 0) : id(value) { ++live; }
  Probe(const Probe& other) : id(other.id) {
    // With a count of n, the nth copy throws. The throw comes before ++live, so the unfinished
    // copy is never counted and its destructor never runs.
    if (copies_until_failure != 0 && --copies_until_failure == 0) throw std::runtime_error("copy failed");
    ++live;
  }
  Probe(Probe&& other) noexcept : id(other.id) { ++live; }
  Probe& operator=(const Probe&) = default;
  Probe& operator=(Probe&&) = default;
  ~Probe() {
    --live;
    // Records ids in the order of destruction, which tests compare against.
    destroyed.push_back(id);
  }
  friend bool operator==(const Probe& a, const Probe& b) { return a.id == b.id; }
};

// Its move may throw, so the vector relocates it by copying.
struct CopiedProbe : Probe {
  using Probe::Probe;
  CopiedProbe(const CopiedProbe&) = default;
  // The move copies through Probe, so copies_until_failure also counts each relocation of this
  // type.
  CopiedProbe(CopiedProbe&& other) : Probe(static_cast<const Probe&>(other)) {}
  CopiedProbe& operator=(const CopiedProbe&) = default;
};

class ProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    Probe::live = 0;
    Probe::copies_until_failure = 0;
    Probe::destroyed.clear();
  }
  void TearDown() override { EXPECT_EQ(Probe::live, 0); }
};

std::vector<uint32_t> contents(const qor::vector_t<uint32_t>& v) { return {v.begin(), v.end()}; }

enum class Growth { push_back, append, insert_front, resize };

struct GrowthCase {
  const char* name;
  Growth operation;
  uint32_t reserved;
  uint32_t size;
  uint32_t added;
  // The capacity after the operation.
  uint32_t expected_capacity;
};

class VectorGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(VectorGrowth, FollowsTheSizeNotTheCapacity) {
  const GrowthCase& c = GetParam();
  qor::vector_t<uint32_t> v;
  // reserve followed by an append that fits sets the starting capacity exactly, which the ASSERT
  // confirms.
  v.reserve(c.reserved);
  std::vector<uint32_t> expected(c.size);
  std::iota(expected.begin(), expected.end(), 1u);
  v.append(expected.begin(), expected.end());
  ASSERT_EQ(v.capacity(), c.reserved);

  std::vector<uint32_t> added(c.added);
  std::iota(added.begin(), added.end(), 100u);
  switch (c.operation) {
    case Growth::push_back:
      for (uint32_t value : added) v.push_back(value);
      expected.insert(expected.end(), added.begin(), added.end());
      break;
    case Growth::append:
      v.append(added.begin(), added.end());
      expected.insert(expected.end(), added.begin(), added.end());
      break;
    case Growth::insert_front:
      v.insert(v.begin(), 100u);
      expected.insert(expected.begin(), 100u);
      break;
    case Growth::resize:
      v.resize(c.size + c.added);
      expected.resize(c.size + c.added);
      break;
  }
  EXPECT_EQ(v.capacity(), c.expected_capacity);
  EXPECT_EQ(contents(v), expected);
}

// Each expected capacity is the largest of 4, twice the old size and the size needed. For
// TwoOntoThreeOfFour that is max(4, 6, 5) = 6, and for NinetyOneOntoTenOfHundred it is max(4, 20,
// 101) = 101. An addition that fits keeps the capacity, and the eleven pushes onto ten grow 10 to
// 20 and then 20 to 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorGrowth,
    testing::Values(GrowthCase{"OneOntoEmpty", Growth::push_back, 0, 0, 1, 4},
                    GrowthCase{"OneOntoFullOne", Growth::push_back, 1, 1, 1, 4},
                    GrowthCase{"FiveOntoFullThree", Growth::append, 3, 3, 5, 8},
                    GrowthCase{"TwoOntoThreeOfFour", Growth::append, 4, 3, 2, 6},
                    GrowthCase{"NinetyIntoTenOfHundredFit", Growth::append, 100, 10, 90, 100},
                    GrowthCase{"NinetyOneOntoTenOfHundred", Growth::append, 100, 10, 91, 101},
                    GrowthCase{"FortyOneOntoSixtyOfHundred", Growth::append, 100, 60, 41, 120},
                    GrowthCase{"ElevenPushedOntoTenOfTen", Growth::push_back, 10, 10, 11, 40},
                    GrowthCase{"InsertIntoEmpty", Growth::insert_front, 0, 0, 1, 4},
                    GrowthCase{"InsertIntoFullFive", Growth::insert_front, 5, 5, 1, 10},
                    GrowthCase{"InsertIntoFiveOfSixFits", Growth::insert_front, 6, 5, 1, 6},
                    GrowthCase{"ResizeEmptyToOne", Growth::resize, 0, 0, 1, 4},
                    GrowthCase{"ResizeFullFourToFive", Growth::resize, 4, 4, 1, 8},
                    GrowthCase{"ResizeFullFourToNine", Growth::resize, 4, 4, 5, 9}),
    [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

TEST(Vector, HasTheLayoutAndLimitsSharedWithTheOtherModules) {
  // The vector is four pointers in size.
  EXPECT_EQ(sizeof(qor::vector_t<uint64_t>), 4 * sizeof(void*));
  struct bytes68 { uint8_t b[68]; };
  struct bytes76 { uint8_t b[76]; };
  struct bytes80 { uint8_t b[80]; };
  // max_size is 0xFFFFFFFF divided by the element size and rounded down. For 68-byte elements,
  // 4294967295 / 68 = 63161283, which is 0x3C3C3C3, and one-byte blob elements reach 0xFFFFFFFF.
  EXPECT_EQ(qor::vector_t<uint64_t>::max_size, 0x1FFFFFFFu);
  EXPECT_EQ(qor::vector_t<qor::string16_t>::max_size, 0xFFFFFFFFu / sizeof(qor::string16_t));
  EXPECT_EQ(qor::vector_t<bytes68>::max_size, 0x3C3C3C3u);
  EXPECT_EQ(qor::vector_t<bytes76>::max_size, 0x35E50D7u);
  EXPECT_EQ(qor::vector_t<bytes80>::max_size, 0x3333333u);
  EXPECT_EQ(qor::blob_t::max_size, 0xFFFFFFFFu);
  const qor::vector_t<uint32_t> empty;
  // An empty vector has no storage at all.
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.capacity(), 0u);
}

TEST(Vector, BlobCapacityConstructorTakesExactlyTheBytes) {
  auto recorder = Ref<RecordingAllocator>::make();
  // The capacity constructor asks for exactly 37 bytes, with no minimum of four elements, and
  // leaves the blob empty.
  const qor::blob_t blob(abi_v1_allocator(recorder.get()), 37);
  EXPECT_TRUE(blob.empty());
  EXPECT_EQ(blob.capacity(), 37u);
  EXPECT_EQ(recorder->requests(), std::vector<uint32_t>{37});
}

TEST(Vector, CopyTakesTheSourceAllocatorAndExactlyItsSize) {
  auto counting = Ref<CountingAllocator>::make();
  const abi_v1_allocator allocator(counting.get());

  const qor::vector_t<uint32_t> empty(allocator);
  // Copying an empty vector allocates nothing, yet the copy still carries the source's allocator.
  const qor::vector_t<uint32_t> empty_copy(empty);
  EXPECT_EQ(counting->allocations(), 0u);
  EXPECT_EQ(empty_copy.data(), nullptr);
  EXPECT_EQ(empty_copy.get_allocator(), allocator);

  qor::vector_t<uint32_t> source(allocator);
  for (uint32_t i = 0; i < 5; ++i) source.push_back(i);
  const qor::vector_t<uint32_t> copy(source);
  // Five pushes grew the source to capacity 8, but the copy takes just its size, 5.
  EXPECT_EQ(copy.capacity(), 5u);
  EXPECT_EQ(contents(copy), contents(source));
  EXPECT_EQ(copy.get_allocator(), allocator);

  qor::vector_t<uint32_t> target{7, 8};
  // Assignment replaces target's default allocator with the source's.
  target = source;
  EXPECT_EQ(contents(target), contents(source));
  EXPECT_EQ(target.get_allocator(), allocator);
  // Three blocks come from the counter: the source's, the copy's and the target's. The empty
  // vectors hold none.
  EXPECT_EQ(counting->live_blocks(), 3);
}

TEST_F(ProbeTest, CopyThatFailsHalfwayUndoesItsCopiesAndFreesTheStorage) {
  auto counting = Ref<CountingAllocator>::make();
  qor::vector_t<Probe> source{abi_v1_allocator(counting.get())};
  for (int i = 0; i < 5; ++i) source.emplace_back(i);

  // Of the five element copies, the third throws. The two finished copies are destroyed and the
  // new storage is freed, leaving only the source's block.
  Probe::copies_until_failure = 3;
  Probe::destroyed.clear();
  EXPECT_THROW(qor::vector_t<Probe> copy(source), std::runtime_error);
  EXPECT_EQ(Probe::live, 5);
  EXPECT_EQ(Probe::destroyed.size(), 2u);
  EXPECT_EQ(counting->live_blocks(), 1);
}

TEST_F(ProbeTest, MovesHandOverStorageAndAllocators) {
  auto first = Ref<CountingAllocator>::make();
  auto second = Ref<CountingAllocator>::make();
  qor::vector_t<Probe> a{abi_v1_allocator(first.get())};
  a.emplace_back(1);
  a.emplace_back(2);
  const Probe* const storage_a = a.data();

  // The move constructor takes the storage, and the source keeps no storage but keeps its
  // allocator.
  qor::vector_t<Probe> moved(std::move(a));
  EXPECT_EQ(moved.data(), storage_a);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(a.get_allocator().get(), first.get());

  qor::vector_t<Probe> target{abi_v1_allocator(second.get())};
  target.emplace_back(3);
  const Probe* const storage_target = target.data();
  // Move assignment exchanges storage and allocators. moved now holds target's old block with
  // capacity 4, emptied of its element, and the second allocator.
  target = std::move(moved);
  EXPECT_EQ(target.data(), storage_a);
  EXPECT_EQ(target.get_allocator().get(), first.get());
  EXPECT_EQ(moved.data(), storage_target);
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.capacity(), 4u);
  EXPECT_EQ(moved.get_allocator().get(), second.get());

  target.swap(moved);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(target.get_allocator().get(), second.get());
  // Only two Probes are alive, so target's element 3 was destroyed rather than carried over.
  EXPECT_EQ(Probe::live, 2);
}

TEST_F(ProbeTest, InsertsBeforeAPositionEvenAnElementOfItself) {
  qor::vector_t<Probe> v;
  v.reserve(8);
  for (int i = 1; i <= 4; ++i) v.emplace_back(i);
  v.insert(v.begin() + 1, v[2]);  // fits: shifted in place
  // v[2] is 3, and it is read correctly although the insertion shifts it, giving 1, 3, 2, 3, 4.
  EXPECT_EQ(std::vector<Probe>(v.begin(), v.end()), (std::vector<Probe>{1, 3, 2, 3, 4}));
  v.insert(v.end(), v[0]);
  v.emplace_back(5);
  v.emplace_back(6);
  ASSERT_EQ(v.capacity(), 8u);
  v.insert(v.begin() + 3, v[7]);  // grows: built at its place, the halves moved around it
  // Growing from 8 doubles the capacity to 16. The value 6 lands at index 3 even though it lay in
  // the storage being replaced.
  EXPECT_EQ(v.capacity(), 16u);
  EXPECT_EQ(std::vector<Probe>(v.begin(), v.end()), (std::vector<Probe>{1, 3, 2, 6, 3, 4, 1, 5, 6}));
}

TEST_F(ProbeTest, DestroysInOrderAndKeepsTheStorageOnClear) {
  qor::vector_t<Probe> v;
  for (int i = 0; i < 6; ++i) v.emplace_back(i);
  Probe::destroyed.clear();
  // Shrinking destroys the trailing elements in ascending order: 3, 4, 5.
  v.resize(3);
  EXPECT_EQ(Probe::destroyed, (std::vector<int>{3, 4, 5}));
  const Probe* const storage = v.data();
  v.clear();
  EXPECT_EQ(Probe::destroyed, (std::vector<int>{3, 4, 5, 0, 1, 2}));
  EXPECT_EQ(v.data(), storage);
  // Six emplaces grew the capacity to 4 and then 8, and clear keeps that capacity.
  EXPECT_EQ(v.capacity(), 8u);
  v.resize(2);
  // Elements added by resize are default-constructed, so their id is 0.
  EXPECT_EQ(v[1].id, 0);
  EXPECT_EQ(v.data(), storage);
}

TEST(Vector, ResizeDefaultConstructsNewElements) {
  qor::vector_t<uint32_t> numbers{7};
  numbers.resize(3);
  EXPECT_EQ(contents(numbers), (std::vector<uint32_t>{7, 0, 0}));

  qor::vector_t<qor::string16_t> texts;
  texts.push_back(qor::string16_t(u"kept across the reallocation"));
  texts.resize(5);
  EXPECT_EQ(texts[0], u"kept across the reallocation");
  // The first string survives the move to larger storage, and the four new strings are empty and
  // inline.
  for (uint32_t i = 1; i < 5; ++i) EXPECT_TRUE(texts[i].empty() && texts[i].is_inline());
}

// The host's allocator, counting also the references taken to it.
class ReferenceCountingAllocator final : public qorhost::RefCounted<ReferenceCountingAllocator, qor::IAllocator> {
 public:
  // Counts every AddRef, including those made by the test's references helper.
  uint32_t QOR_CALL AddRef() override {
    ++references_taken_;
    return RefCounted::AddRef();
  }
  // Blocks are delegated to a CountingAllocator, so live_blocks reports them.
  void* QOR_CALL Alloc(uint32_t size) override { return blocks_->Alloc(size); }
  void* QOR_CALL Realloc(void* block, uint32_t size) override { return blocks_->Realloc(block, size); }
  void QOR_CALL Free(void* block) override { blocks_->Free(block); }

  uint64_t references_taken() const { return references_taken_; }
  int64_t live_blocks() const { return blocks_->live_blocks(); }

 private:
  uint64_t references_taken_ = 0;
  Ref<CountingAllocator> blocks_ = Ref<CountingAllocator>::make();
};

// Strings move to new storage by their bytes: heap texts keep their blocks, inline texts
// follow into their new buffers, and allocator references change owner, none taken or dropped.
TEST(Vector, GrowthMovesStringsWithTheirBlocksAndAllocators) {
  auto counting = Ref<ReferenceCountingAllocator>::make();
  // AddRef followed by Release returns the count as it stood. It also raises references_taken_, so
  // it is not called between the two reads of references_taken below.
  const auto references = [&] {
    counting->AddRef();
    return counting->Release();
  };
  const uint32_t references_before = references();
  const int64_t heap_blocks_before = hostenv::win32::heap_live_blocks();
  {
    qor::vector_t<qor::string8_t> texts;
    std::vector<std::string> expected;
    std::vector<const char*> blocks;
    std::vector<bool> from_host;
    const auto check = [&](const char* step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(texts.size(), expected.size());
      for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(texts[i].data(), texts[i].size()), expected[i]);
        EXPECT_EQ(texts[i].data()[texts[i].size()], '\0');
        // A short text must be inline in its new buffer, and a long one must keep the very block
        // recorded when it was inserted.
        if (expected[i].size() <= qor::string8_t::inline_capacity) {
          EXPECT_TRUE(texts[i].is_inline());
        } else {
          EXPECT_EQ(texts[i].data(), blocks[i]);
        }
        EXPECT_EQ(texts[i].get_allocator().get() == counting.get(), from_host[i]);
      }
    };
    // Short and long texts, from the process heap and from the host's allocator, in turn.
    const auto add = [&](uint32_t at, int number) {
      // Odd numbers give long texts and even numbers short ones. A number whose remainder by 4 is
      // 0 or 1 uses the host's allocator, so 0 and 1 are host texts and 2 and 3 come from the
      // process heap.
      const std::string text = number % 2 ? "a text too long for the buffer, number " + std::to_string(number)
                                          : std::to_string(number);
      const bool host = number % 4 < 2;
      const abi_v1_allocator allocator = host ? abi_v1_allocator(counting.get()) : abi_v1_allocator();
      texts.insert(texts.begin() + at, qor::string8_t(text.c_str(), allocator));
      expected.insert(expected.begin() + at, text);
      // Records the text's data right after insertion, for the block comparisons in check.
      blocks.insert(blocks.begin() + at, texts[at].data());
      from_host.insert(from_host.begin() + at, host);
    };
    // Eight appends grow the capacity to 4 and then to 8.
    for (int number = 0; number < 8; ++number) add(texts.size(), number);
    check("appended through two growths");
    // A ninth element at the front grows the capacity from 8 to 16.
    add(0, 8);
    check("grown by an insertion at the front");
    for (int number = 9; number < 16; ++number) add(texts.size(), number);
    // The seventeenth element, inserted in the middle, grows the capacity from 16 to 32.
    add(5, 16);
    check("grown by an insertion in the middle");
    const uint64_t references_taken = counting->references_taken();
    // Reserving relocates every string again but takes no new allocator reference.
    texts.reserve(64);
    check("reserved");
    EXPECT_EQ(counting->references_taken(), references_taken);
    // Each host text holds one reference, so the count rises by the number of host texts.
    EXPECT_EQ(references(), references_before + std::count(from_host.begin(), from_host.end(), true));
  }
  EXPECT_EQ(counting->live_blocks(), 0);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before);
  // Destroying the vector freed every block and gave back every reference.
  EXPECT_EQ(references(), references_before);
}

// A type derived from a string inherits the string's relocation, which knows only the
// string's own size: the vector moves and destroys such elements one by one instead.
TEST(Vector, GrowthMovesTypesDerivedFromAStringOneByOne) {
  struct Tagged : qor::string8_t {
    int tag;
  };
  // Short and long texts in turn, so that inline texts and heap blocks both move.
  const auto text = [](int number) {
    return number % 2 ? "a text too long for the buffer, number " + std::to_string(number) : std::to_string(number);
  };
  // Tagged carries its own number beside the text, to check that the tag moves with it.
  const auto tagged = [&](int number) { return Tagged{qor::string8_t(text(number).c_str()), number}; };
  const int64_t heap_blocks_before = hostenv::win32::heap_live_blocks();
  {
    // Destroyed right after its first growth: each element frees its own block and no other.
    qor::vector_t<Tagged> grown_once;
    // The fifth push grows the capacity from 4 to 8 before the vector is destroyed.
    for (int number = 0; number < 5; ++number) grown_once.push_back(tagged(number));
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before);
  {
    qor::vector_t<Tagged> elements;
    std::vector<int> expected;
    for (int number = 0; number < 12; ++number) {
      elements.push_back(tagged(number));
      expected.push_back(number);
    }
    // Twelve elements filled the capacity to 16, so this insertion and the reserve each relocate
    // every element one by one.
    elements.insert(elements.begin() + 1, tagged(100));
    expected.insert(expected.begin() + 1, 100);
    elements.reserve(64);
    ASSERT_EQ(elements.size(), expected.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(std::string(elements[i].data(), elements[i].size()), text(expected[i]));
      EXPECT_EQ(elements[i].tag, expected[i]);
    }
  }
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_blocks_before);
}

TEST_F(ProbeTest, ReserveTakesExactlyTheCountAndKeepsTheElements) {
  auto recorder = Ref<RecordingAllocator>::make();
  qor::vector_t<CopiedProbe> v{abi_v1_allocator(recorder.get())};
  v.emplace_back(1);
  v.emplace_back(2);
  v.reserve(6);
  v.reserve(5);
  EXPECT_EQ(v.capacity(), 6u);
  // The first emplace asks for 4 elements and reserve(6) for exactly 6. reserve(5) asks for
  // nothing, since 6 already suffice.
  EXPECT_EQ(recorder->requests(), (std::vector<uint32_t>{4 * sizeof(CopiedProbe), 6 * sizeof(CopiedProbe)}));
  EXPECT_EQ(v[0].id, 1);
  EXPECT_EQ(v[1].id, 2);
  // The old block was freed, leaving one.
  EXPECT_EQ(recorder->live_blocks(), 1u);
}

// Elements that are copied on relocation: a failing copy during growth leaves everything as it was.
TEST_F(ProbeTest, GrowthWhoseRelocationFailsLeavesTheVectorUnchanged) {
  auto counting = Ref<CountingAllocator>::make();
  qor::vector_t<CopiedProbe> v{abi_v1_allocator(counting.get())};
  for (int i = 0; i < 4; ++i) v.emplace_back(i);
  const CopiedProbe* const storage = v.data();
  // Each of the first four copies is made to fail in turn. Each time the vector keeps its old
  // storage, its size, its elements and its single block.
  for (int failing_copy = 1; failing_copy <= 4; ++failing_copy) {
    SCOPED_TRACE(failing_copy);
    Probe::copies_until_failure = failing_copy;
    // The vector is full at 4, so this insertion must grow and relocate.
    EXPECT_THROW(v.insert(v.begin() + 2, CopiedProbe(9)), std::runtime_error);
    Probe::copies_until_failure = 0;
    EXPECT_EQ(v.data(), storage);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].id, i);
    EXPECT_EQ(Probe::live, 4);
    EXPECT_EQ(counting->live_blocks(), 1);
  }
}

// Out of memory from either source: std::bad_alloc, the vector as it was, nothing leaked.
template <typename Source>
class VectorOutOfMemory : public ProbeTest {
 protected:
  // Supplies the allocator handle, the counter of live blocks and the arming of a single failure.
  Source source;
};
using Sources = testing::Types<qor_test::HostAllocatorSource, qor_test::ProcessHeapSource>;
TYPED_TEST_SUITE(VectorOutOfMemory, Sources, qor_test::SourceNames);

TYPED_TEST(VectorOutOfMemory, LeavesTheVectorUnchanged) {
  using operation_t = std::function<void(qor::vector_t<Probe>&)>;
  const std::vector<Probe> more{10, 11, 12, 13, 14, 15};
  // Each operation needs a new block, because the four elements fill a capacity of 4 and reserve
  // and resize ask for more.
  const std::vector<std::pair<const char*, operation_t>> operations = {
      {"push_back", [](qor::vector_t<Probe>& v) { v.push_back(Probe(9)); }},
      {"append", [&](qor::vector_t<Probe>& v) { v.append(more.begin(), more.end()); }},
      {"append itself", [](qor::vector_t<Probe>& v) { v.append(v.begin(), v.end()); }},
      {"insert", [](qor::vector_t<Probe>& v) { v.insert(v.begin(), v[1]); }},
      {"reserve", [](qor::vector_t<Probe>& v) { v.reserve(100); }},
      {"resize", [](qor::vector_t<Probe>& v) { v.resize(10); }},
      {"copy assignment", [](qor::vector_t<Probe>& v) { v = qor::vector_t<Probe>(v); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    const int64_t live_before = this->source.live_blocks();
    {
      qor::vector_t<Probe> v(this->source.handle());
      for (int i = 0; i < 4; ++i) v.emplace_back(i);
      const Probe* const storage = v.data();
      const int live_probes = Probe::live;
      // Only the next allocation fails, and disarm turns this off.
      this->source.fail_next_allocation();
      EXPECT_THROW(operation(v), std::bad_alloc);
      this->source.disarm();
      // The vector keeps its storage, capacity and elements, and no extra Probe survives.
      EXPECT_EQ(v.data(), storage);
      EXPECT_EQ(v.capacity(), 4u);
      ASSERT_EQ(v.size(), 4u);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].id, i);
      EXPECT_EQ(Probe::live, live_probes);
    }
    // Blocks are back to the count before, so nothing allocated by the failed operation survives.
    EXPECT_EQ(this->source.live_blocks(), live_before);
  }
}

TYPED_TEST(VectorOutOfMemory, ConstructorsThrowAndLeakNothing) {
  const int64_t live_before = this->source.live_blocks();
  {
    qor::vector_t<Probe> source(this->source.handle());
    source.emplace_back(1);
    this->source.fail_next_allocation();
    EXPECT_THROW(qor::vector_t<Probe> copy(source), std::bad_alloc);
    this->source.fail_next_allocation();
    // The capacity constructor fails in the same way, leaving no block behind.
    EXPECT_THROW(qor::blob_t blob(this->source.handle(), 100), std::bad_alloc);
    this->source.disarm();
    EXPECT_EQ(Probe::live, 1);
  }
  EXPECT_EQ(this->source.live_blocks(), live_before);
}

// 2 GiB: at most one fits under the limit, so every limit can be reached without memory.
struct Giant {
  // Never touch the bytes, which have no memory behind them.
  Giant() noexcept {}
  // Copying touches none of the bytes.
  Giant(const Giant&) noexcept {}
  Giant& operator=(const Giant&) noexcept { return *this; }
  unsigned char bytes[0x80000000u];
};

TEST(Vector, LimitsThrowTheirExactTexts) {
  auto recorder = Ref<RecordingAllocator>::make();
  qor::vector_t<Giant> giants{abi_v1_allocator(recorder.get())};
  // max_size is 0xFFFFFFFF / 0x80000000 = 1, so the first allocation is capped at one Giant rather
  // than four.
  giants.emplace_back();
  ASSERT_EQ(giants.capacity(), 1u);  // at least 4, but never beyond the limit
  // A 4 GiB region gives append range a source of 0x1FFFFFFF words.
  const qor_test::ReservedRegion region(0x100000000ull);
  const uint64_t* const words = region.begin<uint64_t>();

  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* text;
  };
  // Every request passes a limit: two Giants exceed 1, 0x20000000 words exceed 0x1FFFFFFF, and 1 +
  // 0x1FFFFFFF words exceed it too. Each operation's exception names its own function.
  const std::vector<Case> cases = {
      {"reserve", [&] { giants.reserve(2); }, "vector::reserve"},
      {"reserve words", [] { qor::vector_t<uint64_t>().reserve(0x20000000); }, "vector::reserve"},
      {"emplace_back", [&] { giants.emplace_back(); }, "vector::append"},
      {"resize", [&] { giants.resize(2); }, "vector::append"},
      {"append range", [&] { qor::vector_t<uint64_t>{1}.append(words, words + 0x1FFFFFFF); }, "vector::append"},
      {"insert", [&] { giants.emplace(giants.begin()); }, "vector::insert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.operation();
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // No failure changed the vector or asked for memory, so the only request is the first emplace.
  EXPECT_EQ(giants.size(), 1u);
  EXPECT_EQ(recorder->requests().size(), 1u);
}

}  // namespace
