#pragma once

#include <cstdint>

#include "qor/any_struct.h"

namespace qor::meta_info {

// The structure a view shows, checked to be of `serId`: qor::CheckResultFailedException
// 0x8000005D ("Invalid type") naming both ids otherwise.
void* Cast(const anyptr_t& view, uint32_t serId);

}  // namespace qor::meta_info
