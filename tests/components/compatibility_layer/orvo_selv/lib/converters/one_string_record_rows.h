#pragma once

// Rows of a distinct-value table for the lists of records made of an enabled word and one text
// (the anti-cryptor's folders, the exploit prevention's processes).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "distinct_field_table.h"

// The records in order: enabled, text.
using OneStringRecords = std::vector<std::pair<bool, std::u16string>>;

// A row for the list that `compatOf` reaches (elements with `enabled` and the text `text`) and
// the product list that `productOf` reaches, both holding `records`.
template <typename Compat, typename CompatOf, typename ProductOf, typename Element>
void AddOneStringRecords(DistinctFieldTable<Compat>& table, const char* name, CompatOf compatOf, ProductOf productOf,
                         const OneStringRecords& records, qor::string16_t Element::*text) {
  namespace dft = distinct_field_table;
  table.AddWith(
      name, compatOf, productOf,
      [=](qor::types::vector_t<Element>& list) {
        list.clear();
        for (const auto& [enabled, path] : records) {
          Element& element = list.emplace_back();
          element.enabled = enabled;
          dft::Assign(element.*text, path);
        }
      },
      [=](const auto& list) {
        OneStringRecords stored;
        for (const auto& record : list) stored.emplace_back(record.m_enabled != 0, dft::Plain(record.m_text));
        EXPECT_EQ(stored, records);
        for (const auto& record : list) EXPECT_LE(record.m_enabled, 1u) << "enabled is stored as 1 or 0";
      },
      [=](auto& list) {
        ASSERT_EQ(list.resize(static_cast<uint32_t>(records.size())), 0);
        for (uint32_t i = 0; i < list.count(); ++i) {
          list[i].m_enabled = records[i].first ? 7 : 0;
          dft::Assign(list[i].m_text, records[i].second);
        }
      },
      [=](const qor::types::vector_t<Element>& list) {
        OneStringRecords read;
        for (const Element& element : list) read.emplace_back(element.enabled, dft::Plain(element.*text));
        EXPECT_EQ(read, records);
      });
}
