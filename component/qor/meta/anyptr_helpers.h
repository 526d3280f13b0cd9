#pragma once

#include <cstdint>

#include "qor/any_struct.h"
#include "qor/exception/exception.h"
#include "qor/interfaces/service_locator.h"
#include "qor/meta/struct_descriptor.h"

namespace qor::anyptr_helpers {

// The descriptor of a serId through the host: the metainfo provider first and, when it is
// missing or does not know the id, the metainfo enumerator. A success that hands out null
// counts as "Not found" (0x8000004C) at every step. Throws qor::exception "No meta
// info provider" when the host has no enumerator either, and "This structure is not
// registered at meta info provider" when the enumerator does not know the id.
const StructDescriptor* FindStructDescriptor(IServiceLocator* locator, uint32_t serId);

// The structure a view shows, checked to be of `serId`; qor::exception "Containted
// serializable doesn`t match the requested one" otherwise.
void* Contained(const anyptr_t& view, uint32_t serId);

}  // namespace qor::anyptr_helpers

namespace qor::detail {

// The qor::exception "Containted serializable doesn`t match the requested one" of the
// caller's line, with `serId` as its type id.
exception construct_contained_type_mismatch(uint32_t serId, int32_t line);

}  // namespace qor::detail
