#pragma once

#include <cstdint>

#include "qor/interfaces/object.h"

// Work that a thread runs from start to end.
struct IRunnable : qor::IObject {
  static constexpr uint32_t iid = 0xe8305a5du;

  virtual qor::result_t QOR_CALL Run() = 0;
};
