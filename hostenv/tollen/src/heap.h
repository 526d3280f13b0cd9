#pragma once

#include <cstdint>

// The older framework's heap: blocks from the process heap that know their size.
namespace tollenhost::heap {

void* Allocate(uint32_t bytes) noexcept;
// A block of `bytes` holding the contents of `old` (null: a new block); null on failure,
// with `old` untouched. The old block is wiped before it is freed.
void* Reallocate(void* old, uint32_t bytes) noexcept;
void Free(void* block) noexcept;

}  // namespace tollenhost::heap
