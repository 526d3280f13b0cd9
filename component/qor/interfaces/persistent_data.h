#pragma once

#include "qor/interfaces/object.h"
#include "qor/types/string.h"
#include "qor/types/variant.h"

// Values the host keeps across runs, by name.
struct IPersistentData : qor::IObject {
  static constexpr uint32_t iid = 0xB4D8464Fu;

  // 0 when found; 0x80010103, 0x80010102 or 0x8000004C when there is no such value.
  virtual qor::result_t QOR_CALL GetValue(const qor::string16_t& name, qor::types::variant_t& value) = 0;
  virtual qor::result_t QOR_CALL SetValue(const qor::string16_t& name, const qor::types::variant_t& value) = 0;
};
