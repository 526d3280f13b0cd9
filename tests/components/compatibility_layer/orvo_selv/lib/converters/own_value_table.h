#pragma once

// A converter's fields as a table, each with its own non-default value and its own policy
// flags, applied and checked on the product side by the product's member and its bits, then
// read back from the product and checked on the compatibility side. A swapped or a dropped
// field shows in either direction: values that two fields could share (booleans) are told
// apart by their flags.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/compatibility_layer/tollen/policy_bits.h"
#include "converter_test_support.h"

// The flags of a field in a round: never both clear, so a dropped flag write shows on a
// fresh product. Round r numbers the fields in base 3 by their r-th digit, so any two of the
// first 3^rounds fields get different flags in at least one round.
inline FlagPair RoundFlags(size_t field, size_t round) {
  constexpr FlagPair cycle[] = {{true, false}, {false, true}, {true, true}};
  for (size_t r = 0; r < round; ++r) field /= 3;
  return cycle[field % 3];
}

// The member's mandatory and locked bits in its structure's own masks, set to the flags.
template <typename S, typename M>
void SetMemberBits(S& structure, const M& member, FlagPair flags) {
  const uint32_t field = structure.GetFieldIndex(&member);
  ASSERT_NE(field, tq::PolicyBits::no_field) << "the member is not a numbered field";
  structure.m_mandatoryMask.Set(field, flags.mandatory);
  structure.m_lockedMask.Set(field, flags.locked);
}

// A product list of texts, to fill and to compare.
inline void FillTexts(cVector<cStringObj>& list, const std::vector<std::u16string>& texts) {
  ASSERT_EQ(list.resize(static_cast<uint32_t>(texts.size())), 0);
  for (uint32_t i = 0; i < texts.size(); ++i) list[i] = cStringObj(texts[i].c_str());
}
inline std::vector<std::u16string> TextsOf(const cVector<cStringObj>& list) {
  std::vector<std::u16string> texts;
  for (const cStringObj& text : list) texts.emplace_back(text.c_str(), text.length());
  return texts;
}

template <typename Compat>
class OwnValueTable {
 public:
  // A policy value of the compatibility structure (reached by `access`) that travels to
  // `member` of the product structure `product`, `value` there being `productValue` here.
  template <typename Access, typename S, typename M, typename Value>
  OwnValueTable& Field(const char* name, Access access, Value value, S& product, M& member, M productValue) {
    return Custom(
        name, access, product, member, [value](auto& field) { field = value; },
        [productValue](const M& written) { EXPECT_EQ(written, productValue); },
        [productValue](M& filled) { filled = productValue; },
        [value](const auto& read) { EXPECT_EQ(read, value); });
  }

  // A field whose value needs its own steps: `set` gives the compatibility value, `expectWritten`
  // checks the product's member after an apply, `fill` gives the product's member its value
  // and `expectRead` checks the compatibility value read back. The flags travel between the
  // policy value and the member's bits.
  template <typename Access, typename S, typename M, typename Set, typename ExpectWritten, typename Fill,
            typename ExpectRead>
  OwnValueTable& Custom(const char* name, Access access, S& product, M& member, Set set,
                             ExpectWritten expectWritten, Fill fill, ExpectRead expectRead) {
    return Raw(RawRow{
        name,
        [access, set](Compat& settings, FlagPair flags) {
          auto& field = access(settings);
          set(field.QXPOLV_Val);
          SetFlags(field, flags);
        },
        [&product, &member, expectWritten](FlagPair flags) {
          expectWritten(member);
          ExpectMemberFlags(product, member, flags);
        },
        [&product, &member, fill](FlagPair flags) {
          fill(member);
          SetMemberBits(product, member, flags);
        },
        [access, expectRead](Compat& settings, FlagPair flags) {
          const auto& field = access(settings);
          expectRead(field.QXPOLV_Val);
          ExpectFlags(field, flags);
        }});
  }

  // A field that is no single policy value of the compatibility structure over a single
  // member: every step takes the row's flags and handles them itself.
  struct RawRow {
    // Gives the compatibility structure the row's value and flags.
    const char* name;
    std::function<void(Compat&, FlagPair)> set;
    // Checks the product after an apply.
    std::function<void(FlagPair)> expectWritten;
    // Gives the product the row's value to read and the flags.
    std::function<void(FlagPair)> fill;
    // Checks the compatibility structure read back.
    std::function<void(Compat&, FlagPair)> expectRead;
  };
  OwnValueTable& Raw(RawRow row) {
    rows_.push_back(std::move(row));
    return *this;
  }

  // Applies a structure of every row's value, checks the product, then fills the product
  // and checks what is read back; once per round of flags.
  template <typename Apply, typename Get>
  void Check(Apply&& apply, Get&& get) const {
    for (size_t round = 0; round == 0 || Spread(round) < rows_.size(); ++round) {
      SCOPED_TRACE(testing::Message() << "flag round " << round);
      Compat in;
      for (size_t i = 0; i < rows_.size(); ++i) rows_[i].set(in, RoundFlags(i, round));
      apply(in);
      for (size_t i = 0; i < rows_.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "written: " << rows_[i].name);
        rows_[i].expectWritten(RoundFlags(i, round));
      }
      for (size_t i = 0; i < rows_.size(); ++i) rows_[i].fill(RoundFlags(i, round));
      Compat out = get();
      for (size_t i = 0; i < rows_.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "read: " << rows_[i].name);
        rows_[i].expectRead(out, RoundFlags(i, round));
      }
    }
  }

 private:
  // How many fields the first `round` rounds tell apart.
  static size_t Spread(size_t round) {
    size_t spread = 1;
    for (size_t r = 0; r < round; ++r) spread *= 3;
    return spread;
  }

  std::vector<RawRow> rows_;
};
