#pragma once

// The host's policy on showing sensitive data; a host need not offer it.
#include <cstdint>

#include "qor/interfaces/object.h"

struct ISensitiveDataPolicy : qor::IObject {
  static constexpr uint32_t iid = 0x2b6ab0fbu;

  // Whether data of the kind may be shown: 0 allows it, any other answer refuses. The
  // settings manager asks (1, 0) before it traces the general application settings.
  virtual qor::result_t QOR_CALL CheckAccess(uint32_t dataKind, uint32_t flags) = 0;
};
