#pragma once

#include <cstdint>
#include <span>

#include "qor/meta/struct_descriptor.h"

namespace schema {

// The look-up of a table's distinct serIds, laid out at build time by open addressing: an
// id's search starts at the top bits of id * multiplier and walks on slot by slot until it
// meets the id or an empty slot. Empty slots hold an id that no row has and no descriptor,
// so an unknown id, even that one, ends at null.
struct DescriptorLookup {
  const uint32_t* ids;
  const qor::StructDescriptor* const* descriptors;
  uint32_t multiplier;
  uint32_t shift;
  uint32_t mask;
  uint32_t empty_id;
};

// One of the tables the metainfo providers serve: its rows in their fixed order, a serId
// once per row, repeats included; and the look-up of its distinct serIds, each holding the
// descriptor of its first row, so it answers what a scan from the first row answers.
class DescriptorTable {
 public:
  constexpr DescriptorTable(std::span<const qor::DescriptorTableRow> rows, const DescriptorLookup& lookup) noexcept
      : rows_(rows), lookup_(lookup) {}

  std::span<const qor::DescriptorTableRow> rows() const noexcept { return rows_; }

  // The descriptor of the first row with this serId; null when no row has it.
  const qor::StructDescriptor* Find(uint32_t serId) const noexcept {
    for (uint32_t slot = (serId * lookup_.multiplier) >> lookup_.shift;; slot = (slot + 1) & lookup_.mask) {
      const uint32_t id = lookup_.ids[slot];
      if (id == serId) [[likely]]
        return lookup_.descriptors[slot];
      if (id == lookup_.empty_id) return nullptr;
    }
  }

 private:
  std::span<const qor::DescriptorTableRow> rows_;
  DescriptorLookup lookup_;
};

// Defined with the generated tables; reached inline, so that a look-up makes no call.
extern const DescriptorTable task_table;
extern const DescriptorTable main_table;
extern const DescriptorTable statistics_table;

inline const DescriptorTable& TaskTable() noexcept { return task_table; }
inline const DescriptorTable& MainTable() noexcept { return main_table; }
inline const DescriptorTable& StatisticsTable() noexcept { return statistics_table; }

// Every descriptor of the schema, including those no table lists.
std::span<const qor::StructDescriptor* const> AllDescriptors() noexcept;

}  // namespace schema
