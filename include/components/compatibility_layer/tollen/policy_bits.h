#pragma once

#include <cstdint>

namespace tq {

// 128 flag bits, one per numbered field of a settings structure. Field number i has bit
// (i & 31) of word ((i >> 5) & 3): numbers from 128 on share the bits of the numbers 128
// lower, which the catalogue of structures rules out.
struct PolicyBits {
  // The number of a member that no numbered field starts at; it has no bit.
  static constexpr uint32_t no_field = 0xFFFFFFFFu;

  uint32_t words[4] = {};

  // Sets or clears the field's bit; no_field changes nothing.
  void Set(uint32_t field, bool value) noexcept {
    if (field == no_field) return;
    const uint32_t bit = 1u << (field & 31);
    uint32_t& word = words[(field >> 5) & 3];
    word = value ? word | bit : word & ~bit;
  }
  // False for no_field.
  bool Test(uint32_t field) const noexcept {
    return field != no_field && (words[(field >> 5) & 3] >> (field & 31) & 1u) != 0;
  }

  friend bool operator==(const PolicyBits&, const PolicyBits&) = default;
};

}  // namespace tq
