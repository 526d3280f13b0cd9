#pragma once

#include <cstdint>

#include "qor/platform.h"
#include "qor/result.h"

namespace qor {

// Slots 0-2 of every interface. Interfaces have no virtual destructor: an object is only
// ever destroyed by its own last Release.
struct IObject {
  static constexpr uint32_t iid = 0;

  virtual uint32_t QOR_CALL AddRef() = 0;
  virtual uint32_t QOR_CALL Release() = 0;
  virtual result_t QOR_CALL QueryInterface(uint32_t iid, void** out) = 0;
};

}  // namespace qor
