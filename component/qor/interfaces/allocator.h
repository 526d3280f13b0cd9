#pragma once

#include "qor/interfaces/object.h"

namespace qor {

struct IAllocator : IObject {
  static constexpr uint32_t iid = 0x9cca5603u;

  // Null when out of memory.
  virtual void* QOR_CALL Alloc(uint32_t size) = 0;
  virtual void* QOR_CALL Realloc(void* block, uint32_t size) = 0;
  virtual void QOR_CALL Free(void* block) = 0;
};

}  // namespace qor
