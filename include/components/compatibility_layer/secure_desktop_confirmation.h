#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

// A structure lent for one call: its address and serialization id.
struct TypedStructPtr {
  const void* object;
  uint32_t serId;
  uint32_t reserved;
};

// Asks the user on the secure desktop whether settings may be applied.
struct ISecureDesktopConfirmation : qor::IObject {
  static constexpr uint32_t iid = 0xbd5f8d26u;

  // *allowed is true when applying is allowed.
  virtual qor::result_t QOR_CALL Confirm(const TypedStructPtr& settings, bool* allowed) = 0;
};
