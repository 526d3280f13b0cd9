#pragma once

#include "qor/interfaces/object.h"

namespace qor {

struct IServiceLocator : IObject {
  static constexpr uint32_t iid = 0xa4a5ad5du;

  // On success `out` holds a referenced interface, which may be null.
  virtual result_t QOR_CALL GetInterface(uint32_t iid, uint32_t serviceKey, void** out) = 0;
};

}  // namespace qor
