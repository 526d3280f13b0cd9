#pragma once

#include "qor/interfaces/allocator.h"
#include "schema/structures.h"

// Records of the test schema with a value in every field.
namespace populated {

using dremo_settings_compatibility::orvo::IpAddress;
using dremo_settings_compatibility::orvo::IpAddressWithMask;
using dremo_settings_compatibility::orvo::DumpTest::EveryType;

// Extreme integers, texts beyond ASCII, nested and derived structures, a held structure and
// a list with an empty holder.
EveryType EveryField(qor::IAllocator* allocator);

}  // namespace populated
