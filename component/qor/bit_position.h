#pragma once

#include <bit>
#include <cstdint>

namespace dremo_settings_compatibility::details {

// 1-based position of the lowest set bit; 0 when no bit is set.
constexpr uint32_t LowestSetBitPosition(uint32_t mask) {
  return mask == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(mask)) + 1;
}

}  // namespace dremo_settings_compatibility::details
