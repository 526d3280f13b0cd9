// Defaults, layouts and tables that the generator writes, checked on made-up records.
#include <gtest/gtest.h>

#include <string_view>

#include "allocation_sweep.h"
#include "hostenv/win32_controls.h"
#include "qorhost/allocator.h"
#include "qorhost/ref_counted.h"
#include "schema/descriptor_tables.h"
#include "schema/structures.h"

namespace {

namespace fixture = dremo_settings_compatibility::orvo::Fixture;

// Checks what the generator writes for made-up Fixture records: default values of each kind of
// member, list elements built from their own defaults, and cleanup when an allocation during
// creation fails. It also covers the layout of a derived record and of an empty one, enumeration
// fields, table rows with repeats, a zeroing constructor against the type operations' defaults,
// the field constructor, and the sensitive field list. find walks AllDescriptors in order and
// returns the descriptor with the given serId, or nullptr when none matches.
const qor::StructDescriptor* find(uint32_t serId) {
  for (const qor::StructDescriptor* d : schema::AllDescriptors()) {
    if (d->serId == serId) return d;
  }
  return nullptr;
}

TEST(GeneratedDefaults, ValuesTextsAndLists) {
  const fixture::Settings settings;
  EXPECT_EQ(settings.mode.QXPOLV_Val, 2u);
  EXPECT_EQ(settings.names.QXPOLV_Val, (qor::vector_t<qor::string16_t>{u"a", u"b"}));
  EXPECT_EQ(settings.kinds.QXPOLV_Val, (qor::vector_t<uint32_t>{1, 2}));
  EXPECT_EQ(settings.host.QXPOLV_Val, u"127.0.0.1");
  EXPECT_EQ(settings.port.QXPOLV_Val, 514);
  EXPECT_EQ(settings.depth.QXPOLV_Val, -86400);
  EXPECT_TRUE(settings.enabled.QXPOLV_Val);
  EXPECT_FALSE(settings.enabled.QXPOLV_Mnd || settings.enabled.QXPOLV_ValLck) << "flags start false";
  EXPECT_EQ(settings.octets, (qor::blob_t{1, 2, 255}));
  // Narrow text that looks like a hex number stays text, and limit keeps the full 32-bit maximum.
  EXPECT_EQ(settings.narrow, "0x1F is text");
  EXPECT_EQ(settings.limit, 0xFFFFFFFFu);
  // The rule name's non-ASCII characters and embedded quotes survive exactly as written.
  EXPECT_EQ(settings.rule.ruleName, u"Gr\u00fc\u00dfe \"?\" \u20ac");
  EXPECT_EQ(settings.rule.kind, 3u);
  EXPECT_EQ(settings.password, u"");
}

TEST(GeneratedDefaults, ListElementsStartFromTheirOwnDefaults) {
  const auto& rules = fixture::Settings().rules.QXPOLV_Val;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_TRUE(rules[0].enable);
  EXPECT_EQ(rules[0].ruleName, u"first");
  EXPECT_EQ(rules[0].eventIds, (qor::vector_t<uint32_t>{26}));
  EXPECT_FALSE(rules[1].enable);
  EXPECT_EQ(rules[1].ruleName, u"second");
  EXPECT_EQ(rules[1].eventIds, (qor::vector_t<uint32_t>{4698, 602}));
  // rules[1].kind equals the 3 that settings.rule.kind has, because each element starts from
  // Rule's own defaults.
  EXPECT_EQ(rules[1].kind, 3u);
}

// Default lists and long texts take heap blocks; each failing one fails the creation cleanly.
TEST(GeneratedDefaults, DefaultConstructionUndoesItselfWhenTheHeapFails) {
  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const qor::TypeOps* const ops = find(0x20000002)->typeOps;
  const int64_t heap_before = hostenv::win32::heap_live_blocks();
  int failures = 0;
  // create reports whether Create returned an object and, when it did, tears it down at once, so
  // each sweep point starts with no live blocks.
  const auto create = [&] {
    void* const created = ops->Create(nullptr, allocator.get());
    if (created == nullptr) return false;
    ops->Destroy(created);
    allocator->Free(created);
    return true;
  };
  const auto good = allocation_sweep::FailEachAllocation(
      nullptr, [] {}, create, [&](const allocation_sweep::Point& point, bool created) {
        EXPECT_TRUE(point.leaves_no_block());
        EXPECT_EQ(allocator->live_blocks(), 0);
        if (!created) ++failures;
      });
  EXPECT_TRUE(good.outcome);
  // Creation must have failed at more than 8 points, so the sweep covered many allocations rather
  // than a few.
  EXPECT_GT(failures, 8);
  EXPECT_EQ(hostenv::win32::heap_live_blocks(), heap_before);
  EXPECT_EQ(allocator->live_blocks(), 0);
}

TEST(GeneratedDefaults, DerivedPartStartsAtTheBaseSize) {
  const qor::StructDescriptor* const derived = find(0x20000004);
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->fields[0].flags, 0x20040080u);
  // The derived record's own members begin at sizeof(fixture::Rule), right after the base part
  // that fields[0] describes.
  EXPECT_EQ(derived->fields[1].offset, sizeof(fixture::Rule));
  EXPECT_TRUE(fixture::Derived().enable) << "the base part has its own defaults";
}

TEST(GeneratedDefaults, EmptyStructureHasOnlyTheTerminator) {
  const qor::StructDescriptor* const empty = find(0x20000003);
  ASSERT_NE(empty, nullptr);
  // A C++ structure with no members still has size 1, and its field table is the terminator alone.
  EXPECT_EQ(empty->size, 1u);
  EXPECT_TRUE(empty->fields[0].is_terminator());
}

TEST(GeneratedDefaults, EnumerationsTravelAsTheir32BitValues) {
  const qor::StructDescriptor* const mode = find(0x10000006);
  ASSERT_NE(mode, nullptr);
  EXPECT_STREQ(mode->name, "dremo_settings_compatibility::PolicyValue<dremo_settings_compatibility::orvo::Fixture::Mode>");
  EXPECT_EQ(mode->fields[0].code, 0x12u);
  EXPECT_EQ(mode->fields[0].flags, 0u);
  const qor::StructDescriptor* const kinds = find(0x10000007);
  EXPECT_EQ(kinds->fields[0].code, 0x12u);
  // A plain enumeration and a vector of 32-bit values share code 0x12 and differ only in the flags
  // word.
  EXPECT_EQ(kinds->fields[0].flags, 0x2000u);
  EXPECT_EQ((schema::ser_id_v<dremo_settings_compatibility::PolicyValue<fixture::Mode>>), 0x10000006u);
}

TEST(GeneratedDefaults, TablesKeepTheirRowsAndRepeats) {
  const uint32_t main_rows[] = {0x20000001, 0x20000002, 0x10000001, 0x10000002, 0x10000003,
                                0x10000004, 0x10000001, 0x10000005, 0x10000006, 0x10000007, 0x10000008};
  ASSERT_EQ(schema::MainTable().rows().size(), std::size(main_rows));
  for (size_t i = 0; i < std::size(main_rows); ++i) EXPECT_EQ(schema::MainTable().rows()[i].serId, main_rows[i]);
  // 0x10000001 appears at rows 2 and 6, and both rows point to one descriptor, so the 11 rows name
  // 10 distinct ids.
  EXPECT_EQ(schema::MainTable().rows()[2].descriptor, schema::MainTable().rows()[6].descriptor);
  ASSERT_EQ(schema::TaskTable().rows().size(), 1u);
  EXPECT_EQ(schema::TaskTable().rows()[0].serId, 0x20000004u);
  ASSERT_EQ(schema::StatisticsTable().rows().size(), 1u);
  EXPECT_EQ(schema::StatisticsTable().rows()[0].serId, 0x20000003u);
}

// A class whose default constructor zeroes everything, down to the structures it holds; its
// type operations, and the records that hold it, still give the schema's defaults.
TEST(GeneratedDefaults, ZeroingConstructorAndSchemaDefaultsDiffer) {
  const fixture::Zeroed zeroed;
  EXPECT_EQ(zeroed.limit, 0u);
  EXPECT_FALSE(zeroed.enabled.QXPOLV_Val);
  EXPECT_FALSE(zeroed.rule.enable);
  EXPECT_EQ(zeroed.rule.ruleName, u"");
  EXPECT_EQ(zeroed.rule.eventIds.size(), 0u);
  EXPECT_EQ(zeroed.rule.kind, 0u);
  EXPECT_FALSE(zeroed.derived.enable) << "the base part of a held structure too";
  EXPECT_EQ(zeroed.derived.eventIds.size(), 0u);

  auto allocator = qorhost::Ref<qorhost::CountingAllocator>::make();
  const qor::TypeOps* const ops = find(0x20000005)->typeOps;
  // Create goes through the type operations, which give the schema defaults where the default
  // constructor gave zeros.
  auto* const created = static_cast<fixture::Zeroed*>(ops->Create(nullptr, allocator.get()));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->limit, 5u);
  EXPECT_TRUE(created->enabled.QXPOLV_Val);
  EXPECT_EQ(created->rule.ruleName, u"Gr\u00fc\u00dfe \"?\" \u20ac");
  EXPECT_EQ(created->derived.eventIds, (qor::vector_t<uint32_t>{26}));
  ops->Destroy(created);
  allocator->Free(created);

  const fixture::HoldsZeroed holder;
  EXPECT_EQ(holder.zeroed.limit, 5u) << "held by value, it has its schema defaults";
  EXPECT_EQ(holder.zeroed.rule.kind, 3u);
}

TEST(GeneratedDefaults, FieldConstructorTakesTheFieldsInOrder) {
  // The text is long so that it lives in a heap block; equal data() pointers after the move show
  // the block moved into named rather than being copied.
  qor::string16_t name(u"a name long enough to need a heap block");
  const char16_t* const block = name.data();
  const fixture::Named named(std::move(name), qor::vector_t<uint32_t>{7, 8}, false);
  EXPECT_EQ(named.name.data(), block);
  EXPECT_EQ(named.ids, (qor::vector_t<uint32_t>{7, 8}));
  EXPECT_FALSE(named.on);
  const fixture::Named defaulted;
  EXPECT_EQ(defaulted.ids, (qor::vector_t<uint32_t>{1})) << "the default constructor keeps the schema's defaults";
  EXPECT_TRUE(defaulted.on);
}

TEST(GeneratedDefaults, SensitiveFieldsAreListed) {
  // The first group is an array closed by an entry whose name is nullptr; here it holds a single
  // entry, the password field of 0x20000002.
  const schema::SensitiveField* fields = schema::sensitive_field_groups[0];
  ASSERT_NE(fields[0].name, nullptr);
  EXPECT_EQ(fields[0].serId, 0x20000002u);
  EXPECT_EQ(std::string_view(fields[0].name), "password");
  EXPECT_EQ(fields[1].name, nullptr);
}

}  // namespace
