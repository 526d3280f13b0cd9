#pragma once

// What the writer and the reader of the rules XML share: the name tables that turn product
// values into attribute texts and back, and the parts of a criterion.
#include <cstdint>
#include <span>
#include <string_view>

namespace appcontrol::import_export {

struct name_row_t {
  uint32_t value;
  const char* name;
};

// Searched in row order: the first row that matches wins.
inline constexpr name_row_t rule_state_names[] = {{1, "Enabled"}, {0, "Disabled"}, {2, "Test"}};
inline constexpr name_row_t target_names[] = {{1, "Binary"}, {2, "ScriptOrMsi"}, {3, "All"}};
inline constexpr name_row_t action_names[] = {{1, "Allow"}, {0, "Deny"}};
inline constexpr name_row_t boolean_names[] = {{1, "True"}, {0, "False"}};
inline constexpr name_row_t inclusion_names[] = {{0, "Include"}, {1, "Exclude"}};
inline constexpr name_row_t version_operation_names[] = {
    {0, "Equal"},   {1, "NotEqual"},       {2, "Like"}, {3, "Contains"},   {4, "StartsWith"},
    {5, "EndsWith"}, {6, "Greater"}, {7, "GreaterOrEqual"}, {8, "Less"}, {9, "LessOrEqual"}};
inline constexpr name_row_t storage_names[] = {{1, "RemovableDrive"}};
inline constexpr name_row_t yelt_status_names[] = {
    {0, "Trusted"}, {1, "LowRestricted"}, {2, "HighRestricted"}, {3, "Untrusted"}, {4, "Yellow"}};

// The row holding the value, or null.
const name_row_t* FindValue(std::span<const name_row_t> table, uint32_t value) noexcept;
// The row whose name equals the text byte for byte, or null.
const name_row_t* FindName(std::span<const name_row_t> table, std::string_view name) noexcept;

// Bits of a criterion's mask: the parts in use.
namespace criterion_parts {
inline constexpr uint32_t file_info = 0x01;
inline constexpr uint32_t path = 0x02;
inline constexpr uint32_t hash = 0x04;
inline constexpr uint32_t category = 0x08;
inline constexpr uint32_t storage = 0x10;
inline constexpr uint32_t command_line = 0x20;
// Marks a criterion read from XML; no part of its own.
inline constexpr uint32_t from_xml = 0x40;
}  // namespace criterion_parts

// The only kind of criterion that the XML carries.
inline constexpr uint32_t file_criterion_type = 5;
inline constexpr uint32_t include_criterion = 0;
// The application type of a rule without include criteria, and of every exclude criterion read.
inline constexpr uint32_t binary_target = 1;
inline constexpr uint32_t all_targets = 3;

// Level of the scopes around writing and reading, and of the reader's tolerated oddities.
inline constexpr int32_t scope_trace_level = 800;
inline constexpr int32_t oddity_trace_level = 500;

}  // namespace appcontrol::import_export
