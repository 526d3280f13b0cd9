#pragma once

#include <span>

#include "schema/struct_traits.h"

namespace schema {

// The fields that the schema data marks sensitive, group by group; each group's list ends
// with an entry whose name is null. Defined by the generated schema that the module links.
std::span<const SensitiveField* const> SensitiveFieldGroups() noexcept;

}  // namespace schema
