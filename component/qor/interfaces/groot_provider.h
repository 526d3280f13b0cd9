#pragma once

#include "qor/interfaces/object.h"

namespace tollen {
// The older framework's root object: a record of two table pointers, the primary table
// and the system interface.
struct Root;
}  // namespace tollen

// Hands out the older framework's root object, which stays valid for the module's life
// and is never released.
struct IGRootProvider : qor::IObject {
  static constexpr uint32_t iid = 0xef9425bbu;

  virtual qor::result_t QOR_CALL GetRoot(tollen::Root** root) = 0;
};
