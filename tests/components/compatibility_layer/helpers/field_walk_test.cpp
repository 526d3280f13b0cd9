/*
 * Checks the tq_qor field walk, which turns a serialization id and a byte range into the offsets
 * of the fields lying wholly inside that range. The main form descends into embedded records; the
 * top-level form keeps a record as a single entry. Descriptors come from a MetaInfoProvider
 * fetched through the fixture's locator and kept in a MetaInfoProviderCache; the root structures
 * are the exception and are walked without the provider. Hand-built descriptors for a four-level
 * nested type check how depth is handled. Error rows pin down the thrown messages, result codes
 * and reported positions, and a final case covers tollen-time conversion.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "components/compatibility_layer/tq_qor_conversion.h"
#include "product_test_structures.h"
#include "qor/exception/exception.h"

namespace {

using Offsets = std::vector<uint32_t>;

std::string Narrow(const qor::string16_t& text) { return std::string(text.begin(), text.end()); }

// The byte distance from the start of s to a member, which is the form of offset the walk reports.
uint32_t OffsetOf(const cTestSettings& s, const void* member) {
  return static_cast<uint32_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&s));
}

class CollectFieldOffsets : public ProductStructuresTest {
 protected:
  Offsets Collect(uint32_t serId, uint32_t begin, uint32_t end) {
    // Seeded with a marker value, so each expected result also shows that the walk replaces the
    // vector's contents rather than appending to them.
    Offsets out = {0xDEAD};
    tq_qor::CollectFieldOffsets(out, cache_, serId, begin, end);
    return out;
  }

  cTestSettings s_;
  const uint32_t first_ = OffsetOf(s_, &s_.m_first);
  const uint32_t hidden_ = OffsetOf(s_, &s_.m_hidden);
  const uint32_t byte_ = OffsetOf(s_, &s_.m_byte);
  const uint32_t record_ = OffsetOf(s_, &s_.m_address);
  const uint32_t list_ = OffsetOf(s_, &s_.m_list);
  const uint32_t wide_ = OffsetOf(s_, &s_.m_wide);
  const uint32_t name_ = OffsetOf(s_, &s_.m_name);
  // Starts empty. The first walk that needs a descriptor fills it from the locator, and later
  // walks through the same cache reuse it.
  tq_qor::MetaInfoProviderCache cache_;
};

TEST_F(CollectFieldOffsets, TakesTheFieldsThatLieWhollyInTheRange) {
  const uint32_t id = cTestSettings::ser_id;
  // Offsets of the address record's inner fields; the walk reports these in place of the record's
  // own offset.
  const uint32_t address = OffsetOf(s_, &s_.m_address.m_address);
  const uint32_t scope = OffsetOf(s_, &s_.m_address.m_scope);
  const uint32_t zone = OffsetOf(s_, &s_.m_address.m_zone);
  // Each row is a half-open range [begin, end), and a field is taken only if all of its bytes fit.
  // For example, [first_, first_ + 3) loses the 4-byte m_first, and so does a range that starts
  // one byte into it.
  const struct {
    uint32_t begin;
    uint32_t end;
    Offsets expected;
  } rows[] = {
      {first_, first_ + 4, {first_}},
      {first_, first_ + 3, {}},
      {first_ + 1, first_ + 5, {}},
      {first_, byte_ + 1, {first_, hidden_, byte_}},
      {byte_, byte_ + 1, {byte_}},
      {record_, record_ + uint32_t(sizeof(cIpV6Address)), {address, scope, zone}},
      {scope, record_ + uint32_t(sizeof(cIpV6Address)), {scope, zone}},
      // A range that begins before the record takes its fields with the others.
      {byte_, list_ + uint32_t(sizeof(cVector<uint32_t>)), {byte_, address, scope, zone, list_}},
      {0, name_ + uint32_t(sizeof(cStringObj)), {first_, hidden_, byte_, address, scope, zone, list_, wide_, name_}},
      {list_, list_ + uint32_t(sizeof(cVector<uint32_t>)), {list_}},
      {wide_, wide_ + 8, {wide_}},
  };
  for (const auto& row : rows) {
    // The range is printed with any failure so that rows can be told apart.
    SCOPED_TRACE(testing::Message() << "[" << row.begin << ", " << row.end << ")");
    EXPECT_EQ(Collect(id, row.begin, row.end), row.expected);
  }
}

// Records held by value three levels deep; each has a word before the record inside it, so no
// record starts where the one holding it does.
struct cDepth3 {
  uint32_t m_a = 0;
  uint32_t m_b = 0;
};
struct cDepth2 {
  uint32_t m_x = 0;
  cDepth3 m_inner;
  uint32_t m_y = 0;
};
struct cDepth1 {
  uint32_t m_p = 0;
  cDepth2 m_inner;
  uint32_t m_q = 0;
};
struct cNested {
  uint32_t m_head = 0;
  cDepth1 m_inner;
  uint32_t m_tail = 0;
};

constexpr uint32_t nested_id = 0x7E570010u;
constexpr uint32_t depth1_id = 0x7E570011u;
constexpr uint32_t depth2_id = 0x7E570012u;
constexpr uint32_t depth3_id = 0x7E570013u;

// Descriptor for a plain 4-byte unsigned field at the given offset within its structure.
constexpr qor::FieldDescriptor Word(const char* name, uint32_t offset) {
  return {qor::type_codes::uint32, name, 0, offset, 4, 0, 0, nullptr, 0};
}
// Nested-type record flagged as embedded and carrying the record's byte size; the other numbers
// are passed as they stand.
constexpr qor::NestedTypeRecord RecordOf(uint32_t size) {
  return {2, 0, tollen::field_flags::embedded, 2, size, 0, nullptr, 0};
}
// An embedded field whose type is the nested structure's id and which points at that structure's
// record.
constexpr qor::FieldDescriptor Record(uint32_t id, const char* name, uint32_t offset,
                                      const qor::NestedTypeRecord& record) {
  return {id, name, tollen::field_flags::embedded, offset, 0, 0, 0, &record, 0};
}

// These records sit at namespace scope because the field arrays below hold pointers to them for
// the whole run.
const qor::NestedTypeRecord depth1_record = RecordOf(sizeof(cDepth1));
const qor::NestedTypeRecord depth2_record = RecordOf(sizeof(cDepth2));
const qor::NestedTypeRecord depth3_record = RecordOf(sizeof(cDepth3));
// Every field list ends with terminator_field, which marks the end of the list for the walk.
const qor::FieldDescriptor depth3_fields[] = {Word("a", offsetof(cDepth3, m_a)), Word("b", offsetof(cDepth3, m_b)),
                                              qor::terminator_field};
const qor::FieldDescriptor depth2_fields[] = {Word("x", offsetof(cDepth2, m_x)),
                                              Record(depth3_id, "inner", offsetof(cDepth2, m_inner), depth3_record),
                                              Word("y", offsetof(cDepth2, m_y)), qor::terminator_field};
const qor::FieldDescriptor depth1_fields[] = {Word("p", offsetof(cDepth1, m_p)),
                                              Record(depth2_id, "inner", offsetof(cDepth1, m_inner), depth2_record),
                                              Word("q", offsetof(cDepth1, m_q)), qor::terminator_field};
const qor::FieldDescriptor nested_fields[] = {Word("head", offsetof(cNested, m_head)),
                                              Record(depth1_id, "inner", offsetof(cNested, m_inner), depth1_record),
                                              Word("tail", offsetof(cNested, m_tail)), qor::terminator_field};
// One descriptor per level, giving id, name, size and field list; NestedRecordWalk hands all four
// to the provider.
const qor::StructDescriptor nested_descriptors[] = {
    {nested_id, "cNested", sizeof(cNested), nested_fields, nullptr},
    {depth1_id, "cDepth1", sizeof(cDepth1), depth1_fields, nullptr},
    {depth2_id, "cDepth2", sizeof(cDepth2), depth2_fields, nullptr},
    {depth3_id, "cDepth3", sizeof(cDepth3), depth3_fields, nullptr},
};

class NestedRecordWalk : public CollectFieldOffsets {
 protected:
  NestedRecordWalk() {
    // All four descriptors are registered up front, so each level's id can be resolved when the
    // walk descends into it.
    for (const qor::StructDescriptor& descriptor : nested_descriptors) provider_->provide(&descriptor);
  }
  // Offset of a member from the start of n_, the outermost structure.
  uint32_t At(const void* member) const {
    return static_cast<uint32_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&n_));
  }

  cNested n_;
};

// Every field of a record nested one, two or three levels down is taken at its place in the
// outermost structure, wherever the range starts and ends.
TEST_F(NestedRecordWalk, TakesTheFieldsOfRecordsAtEveryDepth) {
  const cDepth1& one = n_.m_inner;
  const cDepth2& two = one.m_inner;
  const cDepth3& three = two.m_inner;
  // Absolute offsets of every leaf word. The walk must report these rather than offsets relative
  // to the record that encloses each word.
  const uint32_t head = At(&n_.m_head), p = At(&one.m_p), x = At(&two.m_x), a = At(&three.m_a), b = At(&three.m_b),
                 y = At(&two.m_y), q = At(&one.m_q), tail = At(&n_.m_tail);
  // The last row starts one byte into a and stops one byte short of the end of b. Neither word
  // fits whole, so the answer is empty.
  const struct {
    const char* name;
    uint32_t begin;
    uint32_t end;
    Offsets expected;
  } rows[] = {
      {"the whole structure", 0, uint32_t(sizeof(cNested)), {head, p, x, a, b, y, q, tail}},
      {"the record one level down", At(&one), At(&one) + uint32_t(sizeof(cDepth1)), {p, x, a, b, y, q}},
      {"the record two levels down", At(&two), At(&two) + uint32_t(sizeof(cDepth2)), {x, a, b, y}},
      {"the record three levels down", At(&three), At(&three) + uint32_t(sizeof(cDepth3)), {a, b}},
      {"one field three levels down", a, a + 4, {a}},
      {"from inside the deepest record on", b, tail + 4, {b, y, q, tail}},
      {"up to the middle of the record two levels down", head, x + 4, {head, p, x}},
      {"a range that holds no field whole", a + 1, b + 3, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Collect(nested_id, row.begin, row.end), row.expected);
  }
}

TEST_F(CollectFieldOffsets, TheTopLevelFormTakesANestedRecordAsOneFieldOrNotAtAll) {
  const uint32_t id = cTestSettings::ser_id;
  // The end of the embedded address record within cTestSettings.
  const uint32_t record_end = record_ + uint32_t(sizeof(cIpV6Address));
  const uint32_t scope = OffsetOf(s_, &s_.m_address.m_scope);
  // In the top-level form the record counts only as a whole. The exact range gives record_, and a
  // range starting at scope gives nothing because the record begins before it. The full range
  // lists record_ in place of its three inner fields.
  const struct {
    uint32_t begin;
    uint32_t end;
    Offsets expected;
  } rows[] = {
      {record_, record_end, {record_}},
      {scope, record_end, {}},
      {first_, byte_ + 1, {first_, hidden_, byte_}},
      {first_, name_ + uint32_t(sizeof(cStringObj)), {first_, hidden_, byte_, record_, list_, wide_, name_}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "[" << row.begin << ", " << row.end << ")");
    Offsets out = {0xDEAD};
    tq_qor::CollectTopLevelFieldOffsets(out, cache_, id, row.begin, row.end);
    EXPECT_EQ(out, row.expected);
  }
}

TEST_F(CollectFieldOffsets, TheRootsStructuresAreWalkedWithoutTheProvider) {
  // The walk knows this root structure and its schedule without the provider. The zero counts
  // checked at the end show that no find or locator request happens.
  cTmProfileSettings settings;
  const auto at = [&](const void* member) {
    return static_cast<uint32_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&settings));
  };
  const uint32_t schedule = at(&settings.m_schedule);
  EXPECT_EQ(Collect(cTmProfileSettings::ser_id, at(&settings.m_enabled), at(&settings.m_enabled) + 4),
            Offsets{at(&settings.m_enabled)});
  const Offsets in_schedule = Collect(cTmProfileSettings::ser_id, schedule, schedule + sizeof(cStructE2B80200));
  // The schedule structure yields 22 leaf offsets; only the first and last are tied to named
  // members.
  ASSERT_EQ(in_schedule.size(), 22u);
  EXPECT_EQ(in_schedule.front(), at(&settings.m_schedule.m_mode));
  EXPECT_EQ(in_schedule.back(), at(&settings.m_schedule.m_userData));
  EXPECT_EQ(provider_->finds(), 0u);
  EXPECT_EQ(locator_->requests(qor::IMetaInfoProvider::iid), 0u);
}

TEST_F(CollectFieldOffsets, ThePolicyBitsBaseAndTheUnwalkedIdGiveNothingWithoutLookUp) {
  // Both the policy-bits base and this id give an empty result over the widest possible range,
  // without any lookup.
  EXPECT_EQ(Collect(cPolicyBitsStruct::ser_id, 0, 0xFFFFFFFF), Offsets{});
  EXPECT_EQ(Collect(0x9BBB2D86, 0, 0xFFFFFFFF), Offsets{});
  EXPECT_EQ(locator_->requests(qor::IMetaInfoProvider::iid), 0u);
  EXPECT_EQ(provider_->finds(), 0u);
}

// Two walks through one cache make a single locator request but two provider finds, one per walk.
// Afterwards the cache holds the fixture's provider.
TEST_F(CollectFieldOffsets, TheProviderIsFetchedOncePerCache) {
  Collect(cTestSettings::ser_id, first_, first_ + 4);
  Collect(cTestSettings::ser_id, wide_, wide_ + 8);
  EXPECT_EQ(locator_->requests(qor::IMetaInfoProvider::iid), 1u);
  EXPECT_EQ(provider_->finds(), 2u);
  EXPECT_EQ(cache_.get(), provider_.get());
}

TEST_F(CollectFieldOffsets, AnIdNobodyKnowsThrowsWithItsDescription) {
  // Every unknown id throws not_found at the same position. Only the parenthesized text in the
  // message changes with the id itself.
  const struct {
    uint32_t id;
    const char* message;
  } rows[] = {
      {0x7E57DEAD, "failed to find serializable descriptor for ser_id: 0x7e57dead (Unknown result code)"},
      {0x8000004C, "failed to find serializable descriptor for ser_id: 0x8000004c (Not found)"},
      {0xA07F0002, "failed to find serializable descriptor for ser_id: 0xa07f0002 (Not supported or not installed)"},
      {0x00000100, "failed to find serializable descriptor for ser_id: 0x00000100 (Unknown result code)"},
  };
  for (const auto& row : rows) {
    // The output is seeded non-empty; only the exception is examined in this loop.
    Offsets out = {1};
    try {
      tq_qor::CollectFieldOffsets(out, cache_, row.id, 0, 100);
      ADD_FAILURE() << "no exception for " << std::hex << row.id;
    } catch (const qor::CheckResultFailedException& e) {
      EXPECT_EQ(Narrow(e.message()), row.message);
      EXPECT_EQ(e.result(), qor::results::not_found);
      EXPECT_EQ(e.line(), 531);
      EXPECT_STREQ(e.file(), "tq_qor_conversion");
    }
  }
}

TEST_F(CollectFieldOffsets, AProviderThatCannotBeHadThrowsTheLocatorsFailure) {
  // The locator is made to refuse the provider interface. The walk rethrows that same result, and
  // the cache stays empty, so the next call asks the locator again.
  locator_->fail(qor::IMetaInfoProvider::iid, qor::results::access_denied);
  Offsets out;
  try {
    tq_qor::CollectFieldOffsets(out, cache_, cTestSettings::ser_id, 0, 100);
    ADD_FAILURE() << "no exception";
  } catch (const qor::CheckResultFailedException& e) {
    EXPECT_EQ(e.result(), qor::results::access_denied);
    EXPECT_EQ(e.line(), 529);
  }
  EXPECT_FALSE(cache_);

  // A locator that reports success yet hands back a null provider still makes the walk throw.
  locator_->succeed_with_null(qor::IMetaInfoProvider::iid);
  EXPECT_THROW(tq_qor::CollectFieldOffsets(out, cache_, cTestSettings::ser_id, 0, 100),
               qor::CheckResultFailedException);
}

TEST(TollenTime, ShiftsBetweenTheEpochsAndKeepsTheSentinels) {
  const struct {
    // Each row must convert in both directions. The all-zero and all-ones values map to 0 and -1
    // and come back unchanged.
    uint64_t tollen;
    int64_t datetime;
  } rows[] = {
      {6371343360000000000ull, 132223104000000000},  // 2020-01-01 in both formats
      {5049112330000000000ull, 1000000000},
      {0, 0},
      {~0ull, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tollen);
    EXPECT_EQ(tq_qor::TollenTimeToDatetime(row.tollen), row.datetime);
    EXPECT_EQ(tq_qor::DatetimeToTollenTime(row.datetime), row.tollen);
  }
  // Values before 1601 wrap modulo 2^64 before the division.
  EXPECT_EQ(tq_qor::TollenTimeToDatetime(10), static_cast<int64_t>((10 - 5049112320000000000ull) / 10));
}

}  // namespace
