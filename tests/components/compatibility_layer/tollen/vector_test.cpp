/*
 * Tests cVector's growth rule, its behaviour when storage cannot be had, and its copy, move and
 * wipe semantics, using the tollen fixture's root and the host heap's failure arming. When full,
 * the vector grows its capacity to twice plus two elements. An allocation that fails, or a root
 * table whose Allocate reports success without handing out a block, must leave the elements as
 * they were. Copying reserves exactly the source count, and moving empties the source. WipeBytes
 * must zero the whole storage, including bytes past the used size.
 */
#include "components/compatibility_layer/tollen/vector.h"

#include <utility>

#include "components/compatibility_layer/tollen/sensitive_bytes.h"

#include "tollen_fixture.h"

namespace {

using Vector = TollenTest;

TEST_F(Vector, AppendingToAFullVectorGrowsItToTwicePlusTwo) {
  cVector<uint32_t> v;
  // Entry i is the capacity after the (i+1)th append: 0 grows to 0*2+2=2, the third append grows
  // it to 2*2+2=6, and the seventh grows it to 6*2+2=14.
  const uint32_t expected_capacity[] = {2, 2, 6, 6, 6, 6, 14};
  for (uint32_t i = 0; i < 7; ++i) {
    uint32_t* element = v.append();
    ASSERT_NE(element, nullptr);
    // A freshly appended element starts out zeroed.
    EXPECT_EQ(*element, 0u);
    *element = i;
    EXPECT_EQ(v.capacity_count(), expected_capacity[i]) << i;
  }
  // A reserve below the current capacity succeeds and leaves the capacity at 14, so reserve never
  // shrinks.
  ASSERT_EQ(v.reserve(3), 0);
  EXPECT_EQ(v.capacity_count(), 14u);

  cVector<uint32_t> three;
  ASSERT_EQ(three.reserve(3), 0);
  for (int i = 0; i < 3; ++i) three.append();
  ASSERT_NE(three.append(), nullptr);
  // reserve(3) gives exactly 3, so the fourth append grows the capacity to 3*2+2=8.
  EXPECT_EQ(three.capacity_count(), 8u);
  // m_size counts bytes, not elements: 4 elements of 4 bytes make 16.
  EXPECT_EQ(three.m_size, 4 * sizeof(uint32_t));
}

TEST_F(Vector, KeepsItsElementsWhenStorageCannotGrow) {
  cVector<cStringObj> v;
  ASSERT_EQ(v.push_back(cStringObj(u"one")), 0);
  ASSERT_EQ(v.push_back(cStringObj(u"two")), 0);
  // Each arming fails a single heap call, so the reserve below needs its own arming.
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(v.append(), nullptr);
  hostenv::win32::heap_fail_nth_allocation(1);
  EXPECT_EQ(v.reserve(10), qor::results::out_of_memory);
  ASSERT_EQ(v.count(), 2u);
  EXPECT_EQ(Text(v[0]), u"one");
  EXPECT_EQ(Text(v[1]), u"two");
}

// These report success (0) but never write the block pointer, so the caller's out-parameter keeps
// its old value.
tollen::error_t AllocateNothing(tollen::SystemInterface*, void**, uint32_t) { return 0; }
tollen::error_t ReallocateNothing(tollen::SystemInterface*, void**, void*, uint32_t) { return 0; }

// A root whose allocation answers success but hands out no block has given no memory.
TEST_F(Vector, ARootThatHandsOutNoBlockGivesNoMemory) {
  cVector<cStringObj> v;
  ASSERT_EQ(v.push_back(cStringObj(u"one")), 0);
  cStringObj text(u"abc");
  const cStringObj longer(u"a longer text");

  tollen::Root* const root = root_.root();
  tollen::SystemTable empty_handed = *root->system.table;
  empty_handed.Allocate = &AllocateNothing;
  empty_handed.Reallocate = &ReallocateNothing;
  // The root table is swapped for the local copy and restored before the ASSERTs below, so an
  // early return cannot leave the root pointing at a local.
  const tollen::SystemTable* const real = std::exchange(root->system.table, &empty_handed);
  EXPECT_EQ(v.reserve(10), qor::results::out_of_memory);
  // The longer text needs a new block, which comes from the same root table and so fails too.
  EXPECT_EQ(text.assign(longer), qor::results::out_of_memory);
  root->system.table = real;

  ASSERT_EQ(v.count(), 1u);
  EXPECT_EQ(Text(v[0]), u"one");
  EXPECT_EQ(Text(text), u"abc");
}

TEST_F(Vector, CopyReservesExactlyAndDropsSurplusElements) {
  cVector<cStringObj> source;
  for (const char16_t* text : {u"a", u"b", u"c"}) ASSERT_EQ(source.push_back(cStringObj(text)), 0);

  cVector<cStringObj> longer;
  for (const char16_t* text : {u"1", u"2", u"3", u"4", u"5"}) ASSERT_EQ(longer.push_back(cStringObj(text)), 0);
  // Assigning a shorter source destroys the two surplus elements.
  ASSERT_EQ(longer.assign(source), 0);
  ASSERT_EQ(longer.count(), 3u);
  EXPECT_EQ(Text(longer[2]), u"c");

  cVector<cStringObj> shorter;
  ASSERT_EQ(shorter.push_back(cStringObj(u"x")), 0);
  ASSERT_EQ(shorter.assign(source), 0);
  ASSERT_EQ(shorter.count(), 3u);
  // Before the assign, shorter had a capacity of 2; the assign reserves exactly 3 rather than
  // applying the growth rule, which would give 6.
  EXPECT_EQ(shorter.capacity_count(), 3u);
  EXPECT_EQ(Text(shorter[0]), u"a");
  EXPECT_EQ(Text(shorter[2]), u"c");
}

TEST_F(Vector, CopyThatCannotReserveLeavesTheTargetUnchanged) {
  cVector<uint32_t> source;
  ASSERT_EQ(source.resize(5), 0);
  cVector<uint32_t> target;
  *target.append() = 7;
  hostenv::win32::heap_fail_nth_allocation(1);
  // The reserve fails before anything is touched, so the old element survives.
  EXPECT_EQ(target.assign(source), qor::results::out_of_memory);
  ASSERT_EQ(target.count(), 1u);
  EXPECT_EQ(target[0], 7u);
}

TEST_F(Vector, ByteVectorsResizeWithZeros) {
  cVector<uint8_t> bytes;
  ASSERT_EQ(bytes.resize(3), 0);
  bytes[0] = 1;
  // Growing a byte vector fills the new bytes with zeros.
  ASSERT_EQ(bytes.resize(6), 0);
  EXPECT_EQ(bytes.count(), 6u);
  for (uint32_t i = 1; i < 6; ++i) EXPECT_EQ(bytes[i], 0) << i;
  ASSERT_EQ(bytes.resize(1), 0);
  EXPECT_EQ(bytes.count(), 1u);
  EXPECT_EQ(bytes[0], 1);
}

TEST_F(Vector, MoveTakesTheStorage) {
  cVector<cStringObj> source;
  ASSERT_EQ(source.push_back(cStringObj(u"s")), 0);
  cVector<cStringObj> target;
  ASSERT_EQ(target.push_back(cStringObj(u"t")), 0);
  target = std::move(source);
  ASSERT_EQ(target.count(), 1u);
  EXPECT_EQ(Text(target[0]), u"s");
  // The move resets all three storage fields of the source.
  EXPECT_EQ(source.m_data, nullptr);
  EXPECT_EQ(source.m_size, 0u);
  EXPECT_EQ(source.m_capacity, 0u);
}

TEST_F(Vector, ElementsKeepTheirValuesAcrossGrowth) {
  cVector<cStruct161A00> v;
  for (uint32_t i = 0; i < 5; ++i) {
    cStruct161A00* e = v.append();
    ASSERT_NE(e, nullptr);
    e->m_word8 = i;
    ASSERT_EQ(e->m_text.assign(std::to_string(i).c_str(), tollen::code_pages::narrow_text), 0);
  }
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(v[i].m_word8, i);
    EXPECT_EQ(Text(v[i].m_text), std::u16string(1, static_cast<char16_t>(u'0' + i)));
    // Each element must still hold its serialization id after being moved by growth.
    EXPECT_EQ(v[i].GetSerId(), cStruct161A00::ser_id);
  }
}

TEST_F(Vector, RefusesACapacityBeyondThirtyTwoBits) {
  cVector<uint64_t> v;
  // 0x20000000 elements of 8 bytes make 2^32 bytes, one more than a 32-bit size can hold.
  EXPECT_EQ(v.reserve(0x20000000), qor::results::invalid_argument);
}

TEST_F(Vector, WipedByteVectorsAreZeroOverTheirWholeStorage) {
  cVector<uint8_t> secret;
  for (uint8_t i = 1; i <= 3; ++i) ASSERT_EQ(secret.push_back(i), 0);
  ASSERT_EQ(secret.resize(1), 0);  // the old bytes stay behind the used size
  tq::WipeBytes(secret);
  // Three push_backs grow the capacity 0→2→6, so the loop below covers the bytes left behind the
  // used size.
  ASSERT_GE(secret.capacity_count(), 3u);
  for (uint32_t i = 0; i < secret.capacity_count(); ++i) EXPECT_EQ(secret.m_data[i], 0) << i;

  qor::blob_t blob;
  const uint8_t bytes[] = {7, 8, 9};
  blob.append(bytes, bytes + 3);
  blob.resize(1);
  tq::WipeBytes(blob);
  // The loop runs to capacity, not size, to reach the bytes that resize left behind.
  for (uint32_t i = 0; i < blob.capacity(); ++i) EXPECT_EQ(blob.data()[i], 0) << i;

  // Containers with no storage must be wiped without fault.
  cVector<uint8_t> empty;
  qor::blob_t none;
  tq::WipeBytes(empty);
  tq::WipeBytes(none);
}

}  // namespace
