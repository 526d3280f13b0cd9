#pragma once

#include <cstdint>

#include "byte_channels.h"
#include "qor/interfaces/allocator.h"
#include "qor/interfaces/meta_info.h"
#include "qor/meta/struct_descriptor.h"

namespace qorhost::detail {

// Writes the values of an argument block, field by field through its descriptor.
qor::result_t EncodeBlock(const void* block, const qor::StructDescriptor* descriptor, qor::IMetaInfoProvider* provider,
                          ByteSink& sink);

// Reads an argument block from the source. The input is checked whole first (lengths,
// counts, serIds, nesting), so a failure changes nothing; then it is read again into the
// block. Held structures made while reading come from `allocator`, else from the holder's.
qor::result_t DecodeBlock(void* block, const qor::StructDescriptor* descriptor, qor::IMetaInfoProvider* provider,
                          qor::IAllocator* allocator, uint32_t max_holder_depth, ByteSource& source);

}  // namespace qorhost::detail
