#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "qor/meta/struct_descriptor.h"

namespace schema {

// One of the tables the metainfo providers serve: its rows in their fixed order, a serId
// once per row, repeats included; and an index of its distinct serIds in ascending order.
// Every row of one serId holds the same descriptor, so the index answers what a scan from
// the first row answers.
class DescriptorTable {
 public:
  constexpr DescriptorTable(std::span<const qor::DescriptorTableRow> rows,
                            std::span<const qor::DescriptorTableRow> index) noexcept
      : rows_(rows), index_(index) {}

  std::span<const qor::DescriptorTableRow> rows() const noexcept { return rows_; }

  // The descriptor of the first row with this serId; null when no row has it.
  const qor::StructDescriptor* Find(uint32_t serId) const noexcept {
    const auto row = std::lower_bound(index_.begin(), index_.end(), serId,
                                      [](const qor::DescriptorTableRow& r, uint32_t id) { return r.serId < id; });
    return row != index_.end() && row->serId == serId ? row->descriptor : nullptr;
  }

 private:
  std::span<const qor::DescriptorTableRow> rows_;
  std::span<const qor::DescriptorTableRow> index_;
};

const DescriptorTable& TaskTable() noexcept;
const DescriptorTable& MainTable() noexcept;
const DescriptorTable& StatisticsTable() noexcept;

// Every descriptor of the schema, including those no table lists.
std::span<const qor::StructDescriptor* const> AllDescriptors() noexcept;

}  // namespace schema
