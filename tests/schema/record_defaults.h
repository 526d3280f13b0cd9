#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qor/meta/struct_descriptor.h"

// Checks of catalogue records written against the catalogue's own tables: a record's
// default instance as its type operations build it, its field names, and its place in the
// schema's lists.
namespace schema_test {

// A scalar member reached by its field names joined with dots ("settings.timeLimit.maxTime");
// the path of a policy value names its value.
struct ScalarDefault {
  const char* path;
  int64_t value;
};

// One record's defaults as the catalogue gives them.
struct RecordDefaults {
  uint32_t serId;
  // The scalars that do not start at 0 or false.
  std::vector<ScalarDefault> nonzero;
  // Members checked elsewhere: lists that start with content and nested records that have
  // their own row.
  std::vector<const char*> elsewhere = {};
};

// Builds a default instance through the record's type operations and compares it with
// `expected`: the listed scalars hold their values, every other scalar is 0 or false, every
// text, list and holder is empty, and no policy value is mandatory or locked.
::testing::AssertionResult HasDefaults(const RecordDefaults& expected);

// The descriptor of a serId; the test fails when the schema has none.
const qor::StructDescriptor& DescriptorOf(uint32_t serId);

// Field names in descriptor order; the base entry shows as "(base)".
std::vector<std::string_view> FieldNames(uint32_t serId);

// The field of that name; the test fails when the record has none.
const qor::FieldDescriptor& FieldOf(uint32_t serId, std::string_view name);

// How many rows of the main table hold this serId.
size_t MainTableRows(uint32_t serId);

// Whether trace dumps must mask this field of this record.
bool IsSensitive(uint32_t serId, std::string_view field);

// Named records of one component ("Hips" counts the "dremo_settings_compatibility__orvo__Hips__"
// records) and policy-value instances over its types (its records, enumerations and vectors
// of them).
size_t RecordsOf(std::string_view component);
size_t PolicyValuesOf(std::string_view component);

}  // namespace schema_test
