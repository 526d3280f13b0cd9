#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "qor/interfaces/allocator.h"
#include "qor/meta/struct_descriptor.h"

// Descriptor-driven helpers that reach every member of any schema structure, so that one
// test covers every structure the data files describe.
namespace schema_test {

// The descriptor of a serId, looked up among all descriptors of the schema; null when none.
const qor::StructDescriptor* Find(uint32_t serId);

// Gives every member a value other than its default: long texts (heap blocks), vectors of a
// few elements, and instances in the holders made through `allocator`.
void Fill(const qor::StructDescriptor* descriptor, void* object, qor::IAllocator* allocator);

// Member-by-member equality; held structures must be separate copies.
::testing::AssertionResult Equal(const qor::StructDescriptor* descriptor, const void* a, const void* b);

// What a move leaves behind: empty strings, vectors and holders, recursively.
::testing::AssertionResult Emptied(const qor::StructDescriptor* descriptor, const void* object);

}  // namespace schema_test
