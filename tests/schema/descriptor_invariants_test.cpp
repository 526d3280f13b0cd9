// Invariants that hold for every descriptor of the schema, whatever the data files add.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "qor/any_struct.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"
#include "record_support.h"
#include "schema/descriptor_tables.h"

namespace {

using qor::FieldDescriptor;
using qor::StructDescriptor;
namespace flags = qor::field_flags;

// Size word of each primitive code, with flags 0 (and 0x1000 for the signed integers).
const std::map<uint32_t, uint32_t> primitive_sizes = {
    {0x26, 1}, {0x0f, 1}, {0x11, 2}, {0x12, 4}, {0x13, 8},
    {0x21, sizeof(qor::string8_t)}, {0x40, sizeof(qor::string16_t)}, {0x27, 8},
};

// Builds a SCOPED_TRACE label of the serId as eight zero-padded hex digits, then the name. For
// example, 0x1f411a9c gives "0x1f411a9c dremo_settings_compatibility__orvo__AMBRIK__Settings". The
// prefix needs 12 bytes with the terminating NUL, within id[16].
std::string describe(const StructDescriptor* d) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08x ", d->serId);
  return id + std::string(d->name);
}

::testing::AssertionResult refers_to(const qor::NestedTypeRecord* record, uint32_t flags_word, uint32_t serId) {
  // A nested-type record must have format and format2 both 2, zeroed reserved words and a flags
  // word equal to the flags of the row that owns it.
  if (record == nullptr) return ::testing::AssertionFailure() << "no nested-type record";
  if (record->format != 2 || record->reserved1 != 0 || record->flags != flags_word || record->format2 != 2 ||
      record->reserved5 != 0 || record->reserved7 != 0) {
    return ::testing::AssertionFailure() << "nested-type record words";
  }
  // The record holds the address of a descriptor pointer, which is read here. A null result fails
  // the check.
  const StructDescriptor* const nested = *record->slot;
  if (nested == nullptr || nested->serId != serId) return ::testing::AssertionFailure() << "slot does not resolve";
  // The record keeps its own copy of the size, so a change in a nested structure's layout must
  // show in both places.
  if (record->size != nested->size) return ::testing::AssertionFailure() << "size differs from the descriptor's";
  return ::testing::AssertionSuccess();
}

// Walks the rows up to the terminator. next_offset is the end of the previous field and catches
// overlap; previous_offset enforces strictly rising offsets. The ASSERTs leave only this helper,
// so the loop in the caller goes on to the next descriptor.
void ExpectWellFormed(const StructDescriptor* d) {
  ASSERT_NE(d->name, nullptr);
  ASSERT_NE(d->fields, nullptr);
  ASSERT_NE(d->typeOps, nullptr);
  // If two descriptors shared a serId, Find would return the other one for at least one of them,
  // so this fails.
  EXPECT_EQ(schema_test::Find(d->serId), d) << "serIds are unique";

  const FieldDescriptor* field = d->fields;
  uint32_t next_offset = 0;  // end of the previous field
  uint32_t previous_offset = 0;
  // The first row is exempt from the strict rise, because a base entry sits at offset 0 with
  // previous_offset also 0.
  bool first = true;
  for (; !field->is_terminator(); ++field, first = false) {
    SCOPED_TRACE(field->name ? field->name : "(base)");
    EXPECT_EQ(field->reserved5, 0u);
    EXPECT_EQ(field->reserved6, 0u);
    EXPECT_EQ(field->reserved8, 0u);
    // For example, a 4-byte field at offset 8 sets next_offset to 12, so a following field at
    // offset 10 fails here.
    EXPECT_GE(field->offset, next_offset) << "fields do not overlap";
    EXPECT_TRUE(field->offset > previous_offset || first) << "offsets increase strictly";
    previous_offset = field->offset;
    switch (field->flags) {
      // The base entry is the unnamed first row describing a base structure. The continue skips
      // the name check below and sets next_offset to the base's size. With a base of size 16, the
      // first own field must start at 16 or later.
      case flags::base_entry:
        EXPECT_TRUE(first) << "the base entry is the first row";
        EXPECT_EQ(field->name, nullptr);
        EXPECT_EQ(field->offset, 0u);
        EXPECT_EQ(field->size, 0u);
        EXPECT_TRUE(refers_to(field->nested(), flags::base_entry, field->code));
        next_offset = field->nested()->size;
        continue;
      // A code of at least first_ser_id marks a serId rather than a primitive code. The row's size
      // is 0 because the real size lives in the nested record.
      case flags::nested_structure:
        EXPECT_GE(field->code, qor::type_codes::first_ser_id);
        EXPECT_EQ(field->size, 0u);
        EXPECT_TRUE(refers_to(field->nested(), flags::nested_structure, field->code));
        break;
      // Any-struct fields have the fixed code 0x01 and no type record.
      case flags::any_struct_field:
        EXPECT_EQ(field->code, 0x01u);
        EXPECT_EQ(field->size, sizeof(qor::any_struct_t));
        EXPECT_EQ(field->typeRecord, nullptr);
        break;
      // Every vector row has the size of a blob_t. Its accessor must report the element size, plus
      // an element descriptor only for vectors of structures, whose serId and size must match the
      // row.
      case flags::vector:
      case flags::vector_of_structures:
      case flags::vector_of_any_struct: {
        EXPECT_EQ(field->size, sizeof(qor::blob_t));
        ASSERT_NE(field->typeRecord, nullptr);
        const StructDescriptor* element = nullptr;
        uint32_t element_size = 0;
        EXPECT_EQ(field->accessor()->ElementSize(&element_size), 0);
        const qor::result_t found = field->accessor()->ElementDescriptor(&element);
        if (field->flags == flags::vector_of_structures) {
          EXPECT_GE(field->code, qor::type_codes::first_ser_id);
          ASSERT_EQ(found, 0);
          EXPECT_EQ(element->serId, field->code);
          EXPECT_EQ(element_size, element->size);
        } else {
          EXPECT_EQ(found, qor::results::not_found);
          EXPECT_EQ(element, nullptr);
          // Element codes allowed in plain vectors, with their sizes. The equality at the end ties
          // code 0x01 to vector_of_any_struct both ways.
          const std::map<uint32_t, uint32_t> element_sizes = {
              {0x0f, 1}, {0x12, 4}, {0x40, sizeof(qor::string16_t)}, {0x01, sizeof(qor::any_struct_t)}};
          ASSERT_EQ(element_sizes.count(field->code), 1u) << "vector of code " << field->code;
          EXPECT_EQ(element_size, element_sizes.at(field->code));
          EXPECT_EQ(field->code == 0x01, field->flags == flags::vector_of_any_struct);
        }
        break;
      }
      // Primitive rows take their size from primitive_sizes. The signed flag is allowed only on
      // codes 0x12 and 0x13, which that table sizes at 4 and 8 bytes.
      case 0:
      case flags::signed_integer:
        ASSERT_EQ(primitive_sizes.count(field->code), 1u) << "primitive code " << field->code;
        EXPECT_EQ(field->size, primitive_sizes.at(field->code));
        EXPECT_EQ(field->typeRecord, nullptr);
        if (field->flags == flags::signed_integer) {
          EXPECT_TRUE(field->code == 0x12 || field->code == 0x13);
        }
        break;
      // Any other flags value is a layout this test does not accept.
      default:
        ADD_FAILURE() << "flags 0x" << std::hex << field->flags << " are not a combination of the schema";
    }
    // Every row except the base entry must be named.
    EXPECT_NE(field->name, nullptr);
    next_offset = field->offset + field->size;
  }
  // The final row is compared byte for byte with qor::terminator_field, so every word of it must
  // match.
  EXPECT_EQ(std::memcmp(field, &qor::terminator_field, sizeof(FieldDescriptor)), 0) << "terminator row";
  // Trailing padding is allowed; the last field only has to end within the structure.
  EXPECT_LE(next_offset, d->size);
  // No rows at all before the terminator, and so no base entry either, means an empty structure,
  // which has size 1.
  if (field == d->fields) {
    EXPECT_EQ(d->size, 1u) << "a structure without fields has size 1";
  }
}

TEST(EveryDescriptor, HasAWellFormedFieldTable) {
  for (const StructDescriptor* d : schema::AllDescriptors()) {
    SCOPED_TRACE(describe(d));
    ExpectWellFormed(d);
  }
}

// A policy value has exactly three rows. The value comes first, then QXPOLV_Mnd and QXPOLV_ValLck,
// both code 0x26 (size 1 in primitive_sizes) and adjacent, then the terminator. The name check
// requires closing brackets without spaces, as in "...>>".
void ExpectPolicyValueShape(const StructDescriptor* d) {
  const std::string name = d->name;
  EXPECT_EQ(name.back(), '>');
  EXPECT_EQ(name.find(' '), std::string::npos);
  const FieldDescriptor* f = d->fields;
  EXPECT_STREQ(f[0].name, "QXPOLV_Val");
  EXPECT_STREQ(f[1].name, "QXPOLV_Mnd");
  EXPECT_STREQ(f[2].name, "QXPOLV_ValLck");
  EXPECT_EQ(f[1].code, 0x26u);
  EXPECT_EQ(f[2].code, 0x26u);
  EXPECT_EQ(f[2].offset, f[1].offset + 1) << "the flags follow each other";
  EXPECT_TRUE(f[3].is_terminator());
}

TEST(EveryDescriptor, PolicyValuesHoldAValueAndTwoFlags) {
  for (const StructDescriptor* d : schema::AllDescriptors()) {
    // Policy values are picked out by their name prefix, so a wrapper named differently would not
    // be checked here.
    if (std::string_view(d->name).starts_with("dremo_settings_compatibility::PolicyValue<")) {
      SCOPED_TRACE(describe(d));
      ExpectPolicyValueShape(d);
    }
  }
}

// Holds a reference to a table. This works because the table accessors return lvalues, as the
// address-of at 367 also relies on.
struct NamedTable {
  const char* name;
  const schema::DescriptorTable& table;
};

// Rows hold the descriptor of their serId, and the index answers for every serId what a scan
// from the first row would find.
TEST(DescriptorTables, RowsPointToTheDescriptorOfTheirSerId) {
  const NamedTable tables[] = {
      {"task", schema::TaskTable()}, {"main", schema::MainTable()}, {"statistics", schema::StatisticsTable()}};
  // For each serId, the names of the tables that list it; used after the loop for the one-table
  // rule.
  std::map<uint32_t, std::set<std::string>> tables_of;
  for (const auto& [name, table] : tables) {
    SCOPED_TRACE(name);
    // emplace keeps the first descriptor seen for a serId, so Find must agree with the first row
    // listing it.
    std::map<uint32_t, const StructDescriptor*> first_match;
    for (const auto& row : table.rows()) {
      ASSERT_NE(row.descriptor, nullptr);
      EXPECT_EQ(row.descriptor->serId, row.serId);
      EXPECT_EQ(row.descriptor, schema_test::Find(row.serId));
      first_match.emplace(row.serId, row.descriptor);
      EXPECT_EQ(table.Find(row.serId), first_match.at(row.serId));
      tables_of[row.serId].insert(name);
    }
  }
  // A serId may be listed by only one of the three tables.
  for (const auto& [serId, names] : tables_of) EXPECT_EQ(names.size(), 1u) << std::hex << serId << " is in one table";
  // For every descriptor, each table must find it exactly when it lists it. operator[] on
  // tables_of inserts an empty set for unlisted serIds, which makes the right side false.
  for (const StructDescriptor* d : schema::AllDescriptors()) {
    for (const auto& [name, table] : tables) {
      EXPECT_EQ(table.Find(d->serId) != nullptr, tables_of[d->serId].count(name) == 1) << std::hex << d->serId;
    }
  }
  // Find returns nullptr for an id absent from the main table, including 0 and all ones.
  EXPECT_EQ(schema::MainTable().Find(0xfc5597a2), nullptr);
  EXPECT_EQ(schema::MainTable().Find(0), nullptr);
  EXPECT_EQ(schema::MainTable().Find(0xFFFFFFFF), nullptr);
}

// Ids next to the listed ones land on and around occupied slots of the look-up; none of them
// may be found unless a table lists it.
TEST(DescriptorTables, FindNothingForIdsTheyDoNotList) {
  // Neighbours of each listed id are probed: id+1, id-1, the top bit flipped, the complement and
  // id*2. Unsigned arithmetic wraps, so for id 0x10 the probes are 0x11, 0x0f, 0x80000010,
  // 0xffffffef and 0x20, and id 0 yields 0xFFFFFFFF for id-1.
  for (const schema::DescriptorTable* table : {&schema::TaskTable(), &schema::MainTable(), &schema::StatisticsTable()}) {
    std::set<uint32_t> listed;
    for (const auto& row : table->rows()) listed.insert(row.serId);
    for (const uint32_t id : listed) {
      for (const uint32_t near : {id + 1, id - 1, id ^ 0x80000000u, ~id, id * 2}) {
        // A neighbour that is itself listed must be found, so it is skipped here.
        if (listed.count(near) == 0) {
          EXPECT_EQ(table->Find(near), nullptr) << std::hex << near;
        }
      }
    }
  }
}

}  // namespace
