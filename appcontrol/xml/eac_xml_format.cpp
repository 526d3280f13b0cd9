/*
 * Linear searches over one of the shared name tables, in either direction, returning the first row
 * that matches or null when no row does.
 */
#include "appcontrol/xml/eac_xml_format.h"

namespace appcontrol::import_export {

const name_row_t* FindValue(std::span<const name_row_t> table, uint32_t value) noexcept {
  for (const name_row_t& row : table)
    if (row.value == value) return &row;
  return nullptr;
}

const name_row_t* FindName(std::span<const name_row_t> table, std::string_view name) noexcept {
  for (const name_row_t& row : table)
    if (std::string_view(row.name) == name) return &row;
  return nullptr;
}

}  // namespace appcontrol::import_export
