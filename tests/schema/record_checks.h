#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor/meta/struct_descriptor.h"

// Checks of a group of records against values written by hand from their catalogue.
namespace schema_test {

// The names of a structure's fields in descriptor order; a base entry reads "(base)".
std::vector<std::string> FieldNames(uint32_t serId);

// How many rows of a table list the serId.
size_t RowsListing(std::span<const qor::DescriptorTableRow> rows, uint32_t serId);

// The serIds of the descriptors whose names start with `prefix`.
std::vector<uint32_t> SerIdsNamed(std::string_view prefix);

// Every value of a structure instance, read through its descriptor down through the
// structures it holds by value, so that a whole default instance can be compared with the
// few values its catalogue gives, expecting zero, false or empty everywhere else.

// One value of an instance. The value of a policy value counts as the field that holds the
// policy value; its two flags are values of their own, named after the policy value's members.
struct DefaultLeaf {
  std::string path;     // from the walked structure, "selfDefense.enableExternalManagement"
  uint32_t owner;       // serId of the structure that declares the field
  std::string field;    // the field's name in that structure
  uint64_t number = 0;  // numbers and switches (signed values as their two's complement)
  std::u16string text;  // strings, both widths
  uint32_t count = 0;   // elements of a vector or blob, 1 for a holder that holds something
};

std::vector<DefaultLeaf> DefaultLeaves(const qor::StructDescriptor* descriptor, const void* object);

// A value that a catalogue gives some field of a structure; a field not listed defaults to
// zero, false or empty.
struct ExpectedDefault {
  uint32_t owner;
  const char* field;
  uint64_t number;
  const char16_t* text = nullptr;
};

// Creates a default instance of each structure through its type operations and checks every
// value against `expected`; each row of `expected` must be met at least once.
::testing::AssertionResult DefaultsAre(std::span<const uint32_t> serIds, std::span<const ExpectedDefault> expected);

}  // namespace schema_test
