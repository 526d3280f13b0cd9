#pragma once

// A converter's fields as one table in which each field carries a value of its own and a pair
// of policy flags of its own, on both sides. Applied, every product member is checked by its
// value and its two bits; read back from a product filled the same way, every compatibility
// field by its value and its flags. A round trip over equal values or equal flags cannot tell
// two fields apart; this table can, so a swapped or a dropped field shows by its name. Fields
// that can only share their values (switches) are told apart by their flags over several
// rounds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "components/compatibility_layer/tollen/catalogue.h"
#include "converter_test_support.h"
#include "qor/types/string.h"
#include "qor/types/vector.h"

// The flags of row i: never both clear, so that a dropped write of the flags shows, and never
// those of the row before, so that flags taken from a neighbour show.
inline FlagPair DistinctFlags(size_t row) {
  static constexpr FlagPair pairs[] = {{true, false}, {false, true}, {true, true}};
  return pairs[row % 3];
}

// The flags of row i in round r: round r takes the r-th digit of i in base 3, so that any two
// of the first 3^(r+1) rows differ in their flags in one of the rounds 0 to r. Round 0 gives
// DistinctFlags(i).
inline FlagPair DistinctFlags(size_t row, size_t round) {
  for (size_t r = 0; r < round; ++r) row /= 3;
  return DistinctFlags(row);
}

// The bits of a member in the masks of the structure that holds them, set to the flags.
inline void SetFieldBits(cPolicyBitsStruct& owner, const void* bits, FlagPair flags) {
  const uint32_t number = owner.GetFieldIndex(bits);
  ASSERT_NE(number, tq::PolicyBits::no_field) << "the field has no bits";
  owner.m_mandatoryMask.Set(number, flags.mandatory);
  owner.m_lockedMask.Set(number, flags.locked);
}
template <typename M>
void SetMemberBits(cPolicyBitsStruct& owner, const M& member, FlagPair flags) {
  SetFieldBits(owner, &member, flags);
}

// A member of a product structure with the structure whose masks hold its bits (the component
// settings, or the profile record for the profile's switches), and the field whose bits the
// member's flags are: the member itself, or where the product keeps the flags of a group
// (such as the first field of a record without masks of its own), that field.
template <typename M>
struct ProductField {
  cPolicyBitsStruct& owner;
  M& member;
  const void* bits;
};
template <typename M>
ProductField<M> FieldOf(cPolicyBitsStruct& owner, M& member) {
  return {owner, member, &member};
}
template <typename M, typename B>
ProductField<M> FieldOf(cPolicyBitsStruct& owner, M& member, const B& bits) {
  return {owner, member, &bits};
}

namespace distinct_field_table {

// Values as the table compares them: numbers as they are, texts as standard strings, lists
// as standard vectors of those.
template <typename T>
  requires std::is_arithmetic_v<T>
T Plain(T value) {
  return value;
}
inline std::u16string Plain(const qor::string16_t& text) { return std::u16string(text.data(), text.size()); }
inline std::string Plain(const qor::string8_t& text) { return std::string(text.data(), text.size()); }
inline std::u16string Plain(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
template <typename T>
auto Plain(const qor::types::vector_t<T>& list) {
  std::vector<decltype(Plain(std::declval<const T&>()))> plain;
  for (const T& element : list) plain.push_back(Plain(element));
  return plain;
}
template <typename T>
auto Plain(const cVector<T>& list) {
  std::vector<decltype(Plain(std::declval<const T&>()))> plain;
  for (const T& element : list) plain.push_back(Plain(element));
  return plain;
}

template <typename T>
  requires std::is_arithmetic_v<T>
void Assign(T& field, T value) {
  field = value;
}
inline void Assign(qor::string16_t& field, const std::u16string& value) {
  field = qor::string16_t(value.data(), value.size());
}
inline void Assign(qor::string8_t& field, const std::string& value) {
  field = qor::string8_t(value.data(), value.size());
}
inline void Assign(cStringObj& field, const std::u16string& value) {
  ASSERT_EQ(field.assign(value.c_str(), tollen::code_pages::utf16), 0);
}
template <typename T, typename P>
void Assign(qor::types::vector_t<T>& field, const std::vector<P>& value) {
  field.clear();
  for (const P& element : value) {
    T assigned{};
    Assign(assigned, element);
    field.push_back(std::move(assigned));
  }
}
template <typename T, typename P>
void Assign(cVector<T>& field, const std::vector<P>& value) {
  ASSERT_EQ(field.resize(static_cast<uint32_t>(value.size())), 0);
  for (uint32_t i = 0; i < field.count(); ++i) Assign(field[i], value[i]);
}

template <typename T>
using plain_t = decltype(Plain(std::declval<const T&>()));

}  // namespace distinct_field_table

// The rows of one converter's compatibility structure `Compat`. A row names the field, reaches
// its policy value in a `Compat` (a callable taking `Compat&` or `const Compat&`, returning a
// reference) and its product member (a callable without arguments returning a ProductField),
// and gives the value of each side. Row i has the flags DistinctFlags(i).
template <typename Compat>
class DistinctFieldTable {
 public:
  // A field whose two values compare as they are (numbers, texts, lists of them): `compatValue`
  // converts to the field's plain value and `productValue` to the member's.
  template <typename CompatOf, typename ProductOf, typename C, typename P>
  DistinctFieldTable& Add(const char* name, CompatOf compatOf, ProductOf productOf, const C& compatValue,
                          const P& productValue) {
    namespace dft = distinct_field_table;
    using compat_plain = dft::plain_t<decltype(compatOf(std::declval<Compat&>()).QXPOLV_Val)>;
    using product_plain = dft::plain_t<std::remove_reference_t<decltype(productOf().member)>>;
    const compat_plain compat = compat_plain(compatValue);
    const product_plain product = product_plain(productValue);
    const std::string compatText = testing::PrintToString(compat);
    const std::string productText = testing::PrintToString(product);
    AddWith(
        name, compatOf, productOf, [compat](auto& value) { dft::Assign(value, compat); },
        [product](const auto& member) { EXPECT_EQ(dft::Plain(member), product); },
        [product](auto& member) { dft::Assign(member, product); },
        [compat](const auto& value) { EXPECT_EQ(dft::Plain(value), compat); });
    rows_.back().compatValue = typeid(compat_plain).name() + (" " + compatText);
    rows_.back().productValue = typeid(product_plain).name() + (" " + productText);
    rows_.back().productMember = &productOf().member;
    rows_.back().owner = &productOf().owner;
    return *this;
  }

  // A field whose values need code of their own (lists of records, derived values): `fill`
  // sets the compatibility value, `expectApplied` checks the product member, `fillProduct`
  // sets the product member and `expectRead` checks the compatibility value. The table adds
  // the flags and the bits.
  template <typename CompatOf, typename ProductOf, typename Fill, typename ExpectApplied, typename FillProduct,
            typename ExpectRead>
  DistinctFieldTable& AddWith(const char* name, CompatOf compatOf, ProductOf productOf, Fill fill,
                              ExpectApplied expectApplied, FillProduct fillProduct, ExpectRead expectRead) {
    rows_.push_back(Row{
        name, rows_.size(),
        [=](Compat& settings, FlagPair own) {
          auto& value = compatOf(settings);
          fill(value.QXPOLV_Val);
          SetFlags(value, own);
        },
        [=](FlagPair bits) {
          const auto field = productOf();
          expectApplied(std::as_const(field.member));
          EXPECT_EQ(field.owner.TestPolicyBit(field.owner.m_mandatoryMask, field.bits), bits.mandatory);
          EXPECT_EQ(field.owner.TestPolicyBit(field.owner.m_lockedMask, field.bits), bits.locked);
        },
        [=](FlagPair bits) {
          const auto field = productOf();
          fillProduct(field.member);
          SetFieldBits(field.owner, field.bits, bits);
        },
        [=](const Compat& settings, FlagPair bits) {
          const auto& value = compatOf(settings);
          expectRead(value.QXPOLV_Val);
          ExpectFlags(value, bits);
        },
        {},
        {},
        nullptr,
        nullptr});
    return *this;
  }

  // The row added last belongs to a group whose flags the product keeps once, and which takes
  // those of the row `leader`: it is still given flags of its own, but applied, its member's
  // bits are the leader's, and read, it carries the leader's flags.
  DistinctFieldTable& SharingFlagsOf(const char* leader) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].name == leader) {
        rows_.back().leader = i;
        return *this;
      }
    }
    ADD_FAILURE() << "no row " << leader;
    return *this;
  }

  // A field that is no single policy value over a single product member (several members
  // written from one value, values spread over the bits of one word): each step is given the
  // row's flags and handles the flags itself.
  struct RawRow {
    const char* name;
    // Gives the compatibility structure the row's value and flags.
    std::function<void(Compat&, FlagPair)> fill;
    // Checks the product after an apply.
    std::function<void(FlagPair)> expectApplied;
    // Gives the product the row's value to read and the flags.
    std::function<void(FlagPair)> fillProduct;
    // Checks the compatibility structure read back.
    std::function<void(const Compat&, FlagPair)> expectRead;
  };
  DistinctFieldTable& AddRaw(RawRow row) {
    rows_.push_back(Row{row.name, rows_.size(), std::move(row.fill), std::move(row.expectApplied),
                        std::move(row.fillProduct), std::move(row.expectRead), {}, {}, nullptr, nullptr});
    return *this;
  }

  // The flags that the row `name` is given, for the checks of what the table does not hold
  // (values derived from several fields, bits of further members).
  FlagPair FlagsOf(const char* name) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].name == name) return DistinctFlags(i);
    ADD_FAILURE() << "no row " << name;
    return {};
  }

  // Every field of `settings` its value and its flags, after checking that the table tells
  // its rows apart.
  void Fill(Compat& settings) const {
    ExpectTellsRowsApart();
    FillIn(settings, 0);
  }
  // Every product member its value and its bits, as an applied `Fill` must leave them.
  void ExpectApplied() const { ExpectAppliedIn(0); }
  // Every product member its value and its bits.
  void FillProduct() const { FillProductIn(0); }
  // Every field of `settings` its value and its flags, as reading a `FillProduct` must give.
  void ExpectRead(const Compat& settings) const { ExpectReadIn(settings, 0); }

  // Applies a structure filled with every row's value (`apply` takes a `const Compat&`) and
  // checks the product, then fills the product and checks what `get` reads back; once per
  // round of flags, as many rounds as it takes for every two rows to differ in their flags in
  // one of them. Rows need not differ in their values.
  template <typename Apply, typename Get>
  void Check(Apply&& apply, Get&& get) const {
    for (size_t round = 0; round == 0 || Spread(round) < rows_.size(); ++round) {
      SCOPED_TRACE(testing::Message() << "flag round " << round);
      Compat settings;
      FillIn(settings, round);
      apply(std::as_const(settings));
      ExpectAppliedIn(round);
      FillProductIn(round);
      ExpectReadIn(get(), round);
    }
  }

 private:
  // The flags row i is given in a round, and those the product keeps for it.
  static FlagPair Own(size_t i, size_t round) { return DistinctFlags(i, round); }
  FlagPair Shared(size_t i, size_t round) const { return DistinctFlags(rows_[i].leader, round); }

  // How many rows the first `round` rounds tell apart.
  static size_t Spread(size_t round) {
    size_t spread = 1;
    for (size_t r = 0; r < round; ++r) spread *= 3;
    return spread;
  }

  void FillIn(Compat& settings, size_t round) const {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].fill(settings, Own(i, round));
  }
  void ExpectAppliedIn(size_t round) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      SCOPED_TRACE(rows_[i].name);
      rows_[i].expectApplied(Shared(i, round));
    }
  }
  void FillProductIn(size_t round) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      SCOPED_TRACE(rows_[i].name);
      rows_[i].fillProduct(Shared(i, round));
    }
  }
  void ExpectReadIn(const Compat& settings, size_t round) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
      SCOPED_TRACE(rows_[i].name);
      rows_[i].expectRead(settings, Shared(i, round));
    }
  }

  // A row and the nearest row before it with the same flags, three rows back, when both are
  // of one type and in one product structure: equal values there would let the two be swapped
  // unseen.
  void ExpectTellsRowsApart() const {
    for (size_t j = 3; j < rows_.size(); ++j) {
      const Row& a = rows_[j - 3];
      const Row& b = rows_[j];
      if (a.owner == nullptr || a.owner != b.owner) continue;
      const FlagPair aBits = Shared(j - 3, 0);
      const FlagPair bBits = Shared(j, 0);
      const bool sameBits = aBits.mandatory == bBits.mandatory && aBits.locked == bBits.locked;
      if (a.compatValue == b.compatValue)
        ADD_FAILURE() << a.name << " and " << b.name << " carry the same value and flags";
      if (a.productValue == b.productValue && sameBits && a.productMember != b.productMember)
        ADD_FAILURE() << a.name << " and " << b.name << " keep the same value and bits";
    }
  }

  struct Row {
    std::string name;
    // The row whose flags the product keeps for the field: the row itself, or the leader of
    // its group.
    size_t leader;
    std::function<void(Compat&, FlagPair)> fill;
    std::function<void(FlagPair)> expectApplied;
    std::function<void(FlagPair)> fillProduct;
    std::function<void(const Compat&, FlagPair)> expectRead;
    // The values of a row added with Add, with their types, for telling rows apart.
    std::string compatValue;
    std::string productValue;
    const void* productMember;
    const cPolicyBitsStruct* owner;
  };
  std::vector<Row> rows_;
};
