#pragma once

#include <cstdint>

namespace qor {

// Bytes lent for one call: [first, last).
struct byte_range_t {
  const uint8_t* first;
  const uint8_t* last;
};

}  // namespace qor
