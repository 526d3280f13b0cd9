#pragma once

// "0x" and an address in lower-case hexadecimal without padding, as traces show objects and
// receive points.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace qor::text {

struct address_text_t {
  explicit address_text_t(const void* address) noexcept {
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
  }

  char text[2 + 2 * sizeof(uintptr_t) + 1];
};

}  // namespace qor::text
