// The counts of the whole catalogue, as the registered descriptors and the three tables give
// them at run time.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "record_support.h"
#include "schema/descriptor_tables.h"

namespace {

// Counts every registered descriptor by kind and every row of the task, main and statistics
// tables, pinning totals that change whenever a record, a field or a table row is added or
// removed.
TEST(CatalogueTotals, DescriptorsAndTheirFields) {
  size_t policy_values = 0;
  size_t fieldless = 0;
  size_t base_entries = 0;
  size_t field_rows = 0;
  std::set<uint32_t> serIds;
  for (const qor::StructDescriptor* d : schema::AllDescriptors()) {
    serIds.insert(d->serId);
    policy_values += std::string_view(d->name).starts_with("dremo_settings_compatibility::PolicyValue<");
    fieldless += d->fields[0].is_terminator();
    base_entries += d->fields[0].flags == qor::field_flags::base_entry;
    // Each field table ends in a terminator row, which this loop does not count.
    for (const qor::FieldDescriptor* f = d->fields; !f->is_terminator(); ++f) ++field_rows;
  }
  EXPECT_EQ(schema::AllDescriptors().size(), 768u);
  // 768 distinct serIds for 768 descriptors, so no two descriptors share one.
  EXPECT_EQ(serIds.size(), 768u);
  EXPECT_EQ(policy_values, 391u);
  EXPECT_EQ(schema::AllDescriptors().size() - policy_values, 377u) << "named structures";
  EXPECT_EQ(fieldless, 6u);
  EXPECT_EQ(base_entries, 37u);
  // The named records' field tables hold 1,955 fields, each policy value three.
  EXPECT_EQ(field_rows, 1955u + 391u * 3 + 37u);
}

TEST(CatalogueTotals, RowsOfTheTables) {
  const struct {
    const schema::DescriptorTable& table;
    size_t rows;
    size_t distinct;
  } expected[] = {
      {schema::TaskTable(), 11, 11},
      {schema::MainTable(), 894, 713},
      {schema::StatisticsTable(), 43, 43},
  };
  size_t listed = 0;
  for (const auto& e : expected) {
    std::set<uint32_t> distinct;
    for (const qor::DescriptorTableRow& row : e.table.rows()) distinct.insert(row.serId);
    EXPECT_EQ(e.table.rows().size(), e.rows);
    EXPECT_EQ(distinct.size(), e.distinct);
    listed += distinct.size();
  }
  // The distinct ids per table add up to 11 + 713 + 43 = 767; an id listed in two tables would be
  // counted twice.
  EXPECT_EQ(listed, 768u - 1) << "every structure but the disk encryption part of the encryption task";
}

}  // namespace
