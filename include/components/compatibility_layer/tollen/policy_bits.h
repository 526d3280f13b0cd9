#pragma once

#include <cstdint>

namespace tq {

// 128 flag bits, one per numbered field of a settings structure.
struct PolicyBits {
  uint32_t words[4] = {};

  friend bool operator==(const PolicyBits&, const PolicyBits&) = default;
};

}  // namespace tq
