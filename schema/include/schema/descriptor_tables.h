#pragma once

#include <span>

#include "qor/meta/struct_descriptor.h"

namespace schema {

// The tables the three metainfo providers search, rows in their fixed order; a table lists a
// serId once per row, repeats included.
std::span<const qor::DescriptorTableRow> TaskTable() noexcept;
std::span<const qor::DescriptorTableRow> MainTable() noexcept;
std::span<const qor::DescriptorTableRow> StatisticsTable() noexcept;

// Every descriptor of the schema, including those no table lists.
std::span<const qor::StructDescriptor* const> AllDescriptors() noexcept;

}  // namespace schema
