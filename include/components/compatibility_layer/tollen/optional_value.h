#pragma once

// A product member that may hold no value: the value, then an 8-bit flag telling whether it
// is present.
#include <cstdint>

namespace tq {

template <typename T>
struct OptionalValue {
  T value{};
  uint8_t present{};

  bool operator==(const OptionalValue&) const = default;
};

}  // namespace tq
